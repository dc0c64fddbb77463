"""WebSocket connections: the challenge, the envelope, replies and their order, limits."""
import asyncio
import json
import re

import pytest
import websockets

from wsclient import agent_scenario, call, connect, ended_without_reply, reply

MAX_MESSAGE = 32 * 1024 * 1024


@pytest.mark.windows
@agent_scenario
async def test_challenge_is_the_first_message(agent):
    ws = await websockets.connect("ws://127.0.0.1:%d/any/path" % agent.port, compression=None)
    raw = await ws.recv()
    assert isinstance(raw, str) and raw.endswith("}\n")
    challenge = json.loads(raw)
    assert list(challenge) == ["event", "nonce", "version"]
    assert challenge["event"] == "challenge" and challenge["version"] == "2.0.0"
    assert re.fullmatch("[0-9a-f]{32}", challenge["nonce"])
    other, second = await connect(agent.port)
    assert second["nonce"] != challenge["nonce"]
    await ws.close()
    await other.close()


@agent_scenario
async def test_no_subprotocol_and_no_compression_even_when_offered(agent):
    ws = await websockets.connect("ws://127.0.0.1:%d/" % agent.port, compression="deflate",
                                  subprotocols=["corvane", "json"], origin="https://any.example")
    assert ws.subprotocol is None
    assert ws.response_headers.get("Sec-WebSocket-Extensions") is None
    assert json.loads(await ws.recv())["event"] == "challenge"
    await ws.close()


@agent_scenario
async def test_a_handshake_on_status_gets_the_document_not_an_upgrade(agent):
    reader, writer = await asyncio.open_connection("127.0.0.1", agent.port)
    writer.write(b"GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n"
                 b"Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                 b"Sec-WebSocket-Version: 13\r\n\r\n")
    head = (await asyncio.wait_for(reader.readuntil(b"\r\n\r\n"), 10)).decode()
    assert head.startswith("HTTP/1.1 200 "), head
    length = int(re.search(r"(?im)^content-length: *(\d+)", head).group(1))
    body = json.loads(await asyncio.wait_for(reader.readexactly(length), 10))
    assert body["name"] == "Corvane" and body["port"] == agent.port
    writer.close()
    with pytest.raises(websockets.InvalidHandshake):
        await websockets.connect("ws://127.0.0.1:%d/status" % agent.port)


@pytest.mark.windows
@agent_scenario
async def test_get_version_asks_nothing(agent):
    ws, _ = await connect(agent.port, origin="https://undecided.example")
    await ws.send('{"call":"getVersion","id":5,"params":"ignored"}')
    raw, msg = await reply(ws)
    assert raw == ('{"id":5,"result":{"name":"Corvane","version":"2.0.0","port":%d,"features":'
                   '["raw","ticket","html","image","queue","status","signed-auth","preview"]}}\n' % agent.port)
    await ws.close()
    assert agent.zenity_calls() == []


@pytest.mark.parametrize("id_text,echo", [
    ("1", "1"),
    ("1.50", "1.50"),
    ("123456789012345678901234567890", "123456789012345678901234567890"),
    ("-2.5E+3", "-2.5E+3"),
    ('"abc"', '"abc"'),
    ('"a\\u00e9 b"', '"a\\u00e9 b"'),
    ('{ "k" : [ 1 , { "x" : null } ] }', '{"k":[1,{"x":null}]}'),
    ("null", "null"),
    (None, "null"),
])
@agent_scenario
async def test_id_comes_back_as_sent(agent, id_text, echo):
    ws, _ = await connect(agent.port)
    member = "" if id_text is None else '"id" : %s, ' % id_text
    await ws.send('{ %s"call" : "getVersion" }' % member)
    raw, _ = await reply(ws)
    assert raw.startswith('{"id":%s,"result":{' % echo)
    await ws.close()


@pytest.mark.windows
@agent_scenario
async def test_replies_follow_the_requests(agent):
    ws, _ = await connect(agent.port)
    for i in range(200):
        call_name = "getVersion" if i % 3 else "no.such.method"
        await ws.send(json.dumps({"id": i, "call": call_name}))
    for i in range(200):
        _, msg = await reply(ws)
        assert msg["id"] == i
        if i % 3 == 0:
            assert msg["error"] == "método desconocido: no.such.method"
    await ws.close()


@agent_scenario
async def test_requests_past_the_read_ahead_wait_and_are_all_answered(agent):
    """A request held by the permission question keeps 200 more behind it: more
    than are read ahead, so reading pauses, and resumes once it is answered."""
    agent.set_answers(["sleep:2:yes"])
    ws, _ = await connect(agent.port, origin="https://pos.example")
    await ws.send(json.dumps({"id": "gated", "call": "printers.subscribe", "params": {"printers": []}}))
    for i in range(200):
        await ws.send(json.dumps({"id": i, "call": "getVersion"}))
    assert (await reply(ws, timeout=30))[1] == {"id": "gated", "result": True}
    for i in range(200):
        assert (await reply(ws))[1]["id"] == i
    await ws.close()


@agent_scenario
async def test_binary_messages_are_requests_too(agent):
    ws, _ = await connect(agent.port)
    await ws.send(b'{"id":9,"call":"getVersion"} trailing bytes are ignored')
    assert (await reply(ws))[1]["id"] == 9
    await ws.close()


@pytest.mark.parametrize("message", ["hello", "", "[1,2]", '"text"', "42", '{"call":7}', '{"call":'])
@agent_scenario
async def test_undecodable_message_ends_the_connection_without_reply(agent, message):
    ws, _ = await connect(agent.port)
    await ws.send(message)
    assert await ended_without_reply(ws)
    fresh, _ = await connect(agent.port)
    assert (await call(fresh, "getVersion"))["result"]["name"] == "Corvane"
    await fresh.close()
    assert agent.log_lines()[1:] == []


@agent_scenario
async def test_null_or_missing_call_is_the_empty_method(agent):
    ws, _ = await connect(agent.port)
    for message in ["null", '{"id":1}', '{"id":2,"call":null}']:
        await ws.send(message)
        _, msg = await reply(ws)
        assert msg["error"] == "método desconocido: "
    await ws.close()


@agent_scenario
async def test_capitalised_get_version_is_an_unknown_method(agent):
    ws, _ = await connect(agent.port)
    assert (await call(ws, "GetVersion"))["error"] == "método desconocido: GetVersion"
    await ws.close()


@pytest.mark.windows
@agent_scenario
async def test_oversized_message_is_closed_with_1009(agent):
    ws, _ = await connect(agent.port)
    head = '{"id":1,"call":"getVersion","pad":"'
    at_limit = head + "x" * (MAX_MESSAGE - len(head) - 2) + '"}'
    assert len(at_limit) == MAX_MESSAGE
    await ws.send(at_limit)
    assert (await reply(ws, timeout=60))[1]["id"] == 1
    with pytest.raises(websockets.ConnectionClosed):
        # The agent may close while the message is still being sent.
        await ws.send(at_limit[:-2] + 'x"}')
        await asyncio.wait_for(ws.recv(), 60)
    assert ws.close_code == 1009
    # The agent is still serving.
    ws, _ = await connect(agent.port)
    assert (await call(ws, "getVersion"))["id"] == 1
    await ws.close()


@agent_scenario
async def test_errors_are_logged_one_safe_line_each(agent):
    ws, _ = await connect(agent.port)
    forged = "x\n2030/01/01 00:00:00 Corvane 2.0.0 escuchando en 127.0.0.1:1"
    assert (await call(ws, forged))["error"] == "método desconocido: " + forged
    assert (await call(ws, "y" * 100000))["error"].startswith("método desconocido: yyy")
    await ws.close()
    lines = agent.log_lines()
    assert len(lines) == 3, lines
    assert lines[1].endswith("x\\x0a2030/01/01 00:00:00 Corvane 2.0.0 escuchando en 127.0.0.1:1 -> error: "
                             "método desconocido: x\\x0a2030/01/01 00:00:00 Corvane 2.0.0 escuchando en "
                             "127.0.0.1:1")
    assert len(lines[2]) < 1000


@agent_scenario
async def test_a_client_that_stops_reading_holds_up_no_one(agent):
    """One connection sends requests with big ids and never reads the replies;
    another connection is answered all along, and the first is dropped once
    it has piled up too much."""
    stalled, _ = await connect(agent.port, max_queue=1, read_limit=1024)
    active, _ = await connect(agent.port)
    big_id = json.dumps("p" * 65536)
    dropped = False
    for i in range(1000):
        try:
            await asyncio.wait_for(stalled.send('{"id":%s,"call":"getVersion"}' % big_id), 5)
        except (websockets.ConnectionClosed, asyncio.TimeoutError):
            dropped = True
            break
        if i % 20 == 0:
            assert (await call(active, "getVersion", id=i, timeout=5))["id"] == i
    assert (await call(active, "getVersion", id="last", timeout=5))["id"] == "last"
    if not dropped:
        # Everything was sent: the agent must have let go of the connection by now.
        with pytest.raises(websockets.ConnectionClosed):
            while True:
                await asyncio.wait_for(stalled.recv(), 30)
    await active.close()


@agent_scenario
async def test_job_events_do_not_wait_for_a_stalled_connection(agent):
    """One connection stops reading with its socket full; job events broadcast
    to it must not hold up another connection's prints, and the stalled one
    is let go once its write has waited 10 seconds."""
    stalled, _ = await connect(agent.port, max_queue=1, read_limit=1024)
    active, _ = await connect(agent.port)
    # Up to about 14 MB of replies: more than the socket buffers hold. The
    # agent reads a connection's next request only once the reply to the
    # one before is handed to the socket, so these sends stall with it.
    big_id = json.dumps("p" * 65536)

    async def flood():
        try:
            for i in range(220):
                await stalled.send('{"id":%s,"call":"getVersion"}' % big_id)
        except websockets.ConnectionClosed:
            pass
    flooding = asyncio.ensure_future(flood())
    await asyncio.sleep(0.5)
    loop = asyncio.get_running_loop()
    for i in range(20):
        start = loop.time()
        msg = await call(active, "openDrawer", {"printer": "Caja %d" % i}, id=i, timeout=9)
        assert msg["id"] == i and msg["result"]["name"] == "drawer"
        assert loop.time() - start < 5
    await asyncio.sleep(11)
    await flooding
    received = 0
    with pytest.raises(websockets.ConnectionClosed):
        while True:
            await asyncio.wait_for(stalled.recv(), 10)
            received += 1
    assert received < 220
    assert (await call(active, "getVersion", id="still"))["id"] == "still"
    await active.close()
