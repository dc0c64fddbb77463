#!/usr/bin/python3
"""Status events beside slow printers: one page subscribes to 80 network
printers that accept connections and never answer a status query (emulators
in silent mode, about 1.5 s a probe), another page to one printer that
answers. The answering printer's state flips between ok and paper_out a few
times, each at a random moment of the 5-second round; for each flip the
benchmark prints the time until the second page gets the printer.status event
that tells it, then their minimum, median and maximum.

Target: every event within 6 s of its flip (the round plus the printer's own
probe), whatever the other page subscribes to. Exits non-zero when it is
missed. CORVANE_STATUS_SILENT and CORVANE_STATUS_FLIPS change the number of
silent printers and of flips. Run through scripts/run-benchmarks (inside a
network namespace of its own)."""
import asyncio
import json
import os
import random
import statistics
import sys
import tempfile
import time

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from agent import Agent  # noqa: E402
from printers import Emulator  # noqa: E402

SILENT = int(os.environ.get("CORVANE_STATUS_SILENT", "80"))
FLIPS = int(os.environ.get("CORVANE_STATUS_FLIPS", "6"))
TARGET_S = 6.0
ROUND_S = 5.0  # the agent's status round
# Probing the silent printers one after another takes SILENT * 1.5 s a round,
# and a flip may wait for two rounds.
EVENT_TIMEOUT = max(60.0, 2 * (ROUND_S + SILENT * 2.0))


async def subscribed(port, targets):
    """A connection that subscribes to targets; returns it once the agent said yes."""
    ws = await websockets.connect("ws://127.0.0.1:%d/" % port, compression=None, max_size=None,
                                  ping_interval=None)
    await asyncio.wait_for(ws.recv(), 10)  # the challenge
    await ws.send(json.dumps({"id": 1, "call": "printers.subscribe", "params": {"printers": targets}}))
    while True:
        msg = json.loads(await asyncio.wait_for(ws.recv(), 10))
        if msg.get("id") == 1:
            if msg.get("result") is not True:
                raise SystemExit("status_events: printers.subscribe answered %s" % msg)
            return ws


async def drain(ws, counter):
    """Reads the crowded page's events, as a page would, counting them."""
    try:
        async for raw in ws:
            if json.loads(raw).get("event") == "printer.status":
                counter[0] += 1
    except websockets.ConnectionClosed:
        pass


async def next_state(ws):
    """The state in the next printer.status event on ws."""
    while True:
        msg = json.loads(await asyncio.wait_for(ws.recv(), EVENT_TIMEOUT))
        if msg.get("event") == "printer.status":
            return msg["status"]["state"]


async def measure(port, silent, normal):
    crowd = await subscribed(port, [e.target for e in silent])
    crowd_events = [0]
    reader = asyncio.create_task(drain(crowd, crowd_events))
    page = await subscribed(port, [normal.target])
    # The first event gives the printer's state as the agent first found it.
    first = await next_state(page)
    if first != "ok":
        raise SystemExit("status_events: first event says %s, not ok" % first)
    rng = random.Random(1)
    delays = []
    state = "ok"
    for _ in range(FLIPS):
        await asyncio.sleep(rng.uniform(0, ROUND_S))
        state = "paper_out" if state == "ok" else "ok"
        normal.set_state(state)
        flipped = time.monotonic()
        try:
            got = await next_state(page)
        except asyncio.TimeoutError:
            raise SystemExit("status_events: no event within %.0f s of a flip to %s"
                             % (EVENT_TIMEOUT, state))
        delay = time.monotonic() - flipped
        if got != state:
            raise SystemExit("status_events: flipped to %s, the event says %s" % (state, got))
        delays.append(delay)
        print("status_events: flip to %s: event after %.2f s" % (state, delay), flush=True)
    await page.close()
    await crowd.close()
    await reader
    return delays, crowd_events[0]


def main():
    with tempfile.TemporaryDirectory() as root:
        agent = Agent(root)
        emulators = []
        try:
            for i in range(SILENT):
                emulators.append(Emulator(os.path.join(root, "silent%d" % i), mode="silent", fixed=True))
            normal = Emulator(os.path.join(root, "normal"), state="ok")
            emulators.append(normal)
            agent.start()
            delays, crowd_events = asyncio.run(measure(agent.port, emulators[:SILENT], normal))
        finally:
            agent.kill()
            for e in emulators:
                e.stop()
    print("status_events: %d flips beside a page subscribed to %d silent printers "
          "(which got %d events): min %.2f s, median %.2f s, max %.2f s (target under %.0f s)"
          % (len(delays), SILENT, crowd_events, min(delays), statistics.median(delays), max(delays),
             TARGET_S))
    if max(delays) >= TARGET_S:
        raise SystemExit("status_events: target missed: an event came %.2f s after its flip" % max(delays))


if __name__ == "__main__":
    main()
