"""A WebSocket client for the agent: Debian's python3-websockets, not our library."""
import asyncio
import base64
import functools
import json
import os
import subprocess
import tempfile

import websockets


async def connect(port, origin=None, **options):
    """Opens a connection and returns (websocket, challenge event)."""
    settings = dict(compression=None, max_size=None, ping_interval=None)
    settings.update(options)
    ws = await websockets.connect("ws://127.0.0.1:%d/" % port, origin=origin, **settings)
    challenge = json.loads(await asyncio.wait_for(ws.recv(), 10))
    return ws, challenge


async def reply(ws, timeout=10):
    """The next message that is not an event, as (raw text, decoded)."""
    while True:
        raw = await asyncio.wait_for(ws.recv(), timeout)
        msg = json.loads(raw)
        if "event" not in msg:
            return raw, msg


async def call(ws, method, params=None, id=1, timeout=10):
    """Sends one request and returns the decoded reply."""
    req = {"id": id, "call": method}
    if params is not None:
        req["params"] = params
    await ws.send(json.dumps(req))
    return (await reply(ws, timeout))[1]


async def ended_without_reply(ws, timeout=10):
    """True when the agent ends the connection before sending anything else."""
    try:
        await asyncio.wait_for(ws.recv(), timeout)
    except websockets.ConnectionClosed:
        return True
    return False


def run(coro):
    return asyncio.run(coro)


def agent_scenario(test):
    """Makes an async test function a pytest test: the agent is started, then
    the test runs to its end on an event loop of its own. Fixtures and
    parameters reach it as they would a plain test."""
    @functools.wraps(test)
    def started(agent, *args, **kwargs):
        agent.start()
        run(test(agent, *args, **kwargs))
    return started


def openssl_sign(pem_path, message):
    """Signs message (bytes) with pure Ed25519 by openssl; returns standard Base64."""
    with tempfile.NamedTemporaryFile(delete=False) as f:
        f.write(message)
    try:
        out = subprocess.run(["openssl", "pkeyutl", "-sign", "-inkey", pem_path, "-rawin", "-in", f.name],
                             check=True, capture_output=True).stdout
    finally:
        os.unlink(f.name)
    assert len(out) == 64
    return base64.b64encode(out).decode()
