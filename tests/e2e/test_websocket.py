"""WebSocket connections: the challenge, the envelope, replies and their order, limits."""
import asyncio
import json
import re

import pytest
import websockets

from wsclient import call, connect, ended_without_reply, reply, run

MAX_MESSAGE = 32 * 1024 * 1024


@pytest.mark.windows
def test_challenge_is_the_first_message(agent):
    agent.start()

    async def scenario():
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
    run(scenario())


def test_no_subprotocol_and_no_compression_even_when_offered(agent):
    agent.start()

    async def scenario():
        ws = await websockets.connect("ws://127.0.0.1:%d/" % agent.port, compression="deflate",
                                      subprotocols=["corvane", "json"], origin="https://any.example")
        assert ws.subprotocol is None
        assert ws.response_headers.get("Sec-WebSocket-Extensions") is None
        assert json.loads(await ws.recv())["event"] == "challenge"
        await ws.close()
    run(scenario())


@pytest.mark.windows
def test_get_version_asks_nothing(agent):
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port, origin="https://undecided.example")
        await ws.send('{"call":"getVersion","id":5,"params":"ignored"}')
        raw, msg = await reply(ws)
        assert raw == ('{"id":5,"result":{"name":"Corvane","version":"2.0.0","port":%d,"features":'
                       '["raw","ticket","html","image","queue","status","signed-auth"]}}\n' % agent.port)
        await ws.close()
    run(scenario())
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
def test_id_comes_back_as_sent(agent, id_text, echo):
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port)
        member = "" if id_text is None else '"id" : %s, ' % id_text
        await ws.send('{ %s"call" : "getVersion" }' % member)
        raw, _ = await reply(ws)
        assert raw.startswith('{"id":%s,"result":{' % echo)
        await ws.close()
    run(scenario())


@pytest.mark.windows
def test_replies_follow_the_requests(agent):
    agent.start()

    async def scenario():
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
    run(scenario())


def test_binary_messages_are_requests_too(agent):
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port)
        await ws.send(b'{"id":9,"call":"getVersion"} trailing bytes are ignored')
        assert (await reply(ws))[1]["id"] == 9
        await ws.close()
    run(scenario())


@pytest.mark.parametrize("message", ["hello", "", "[1,2]", '"text"', "42", '{"call":7}', '{"call":'])
def test_undecodable_message_ends_the_connection_without_reply(agent, message):
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port)
        await ws.send(message)
        assert await ended_without_reply(ws)
        fresh, _ = await connect(agent.port)
        assert (await call(fresh, "getVersion"))["result"]["name"] == "Corvane"
        await fresh.close()
    run(scenario())
    assert agent.log_lines()[1:] == []


def test_null_or_missing_call_is_the_empty_method(agent):
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port)
        for message in ["null", '{"id":1}', '{"id":2,"call":null}']:
            await ws.send(message)
            _, msg = await reply(ws)
            assert msg["error"] == "método desconocido: "
        await ws.close()
    run(scenario())


def test_capitalised_get_version_is_an_unknown_method(agent):
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port)
        assert (await call(ws, "GetVersion"))["error"] == "método desconocido: GetVersion"
        await ws.close()
    run(scenario())


@pytest.mark.windows
def test_oversized_message_is_closed_with_1009(agent):
    agent.start()

    async def scenario():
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
    run(scenario())
    # The agent is still serving.
    async def again():
        ws, _ = await connect(agent.port)
        assert (await call(ws, "getVersion"))["id"] == 1
        await ws.close()
    run(again())


def test_errors_are_logged_one_safe_line_each(agent):
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port)
        forged = "x\n2030/01/01 00:00:00 Corvane 2.0.0 escuchando en 127.0.0.1:1"
        assert (await call(ws, forged))["error"] == "método desconocido: " + forged
        assert (await call(ws, "y" * 100000))["error"].startswith("método desconocido: yyy")
        await ws.close()
    run(scenario())
    lines = agent.log_lines()
    assert len(lines) == 3, lines
    assert lines[1].endswith("x\\x0a2030/01/01 00:00:00 Corvane 2.0.0 escuchando en 127.0.0.1:1 -> error: "
                             "método desconocido: x\\x0a2030/01/01 00:00:00 Corvane 2.0.0 escuchando en "
                             "127.0.0.1:1")
    assert len(lines[2]) < 1000


def test_a_client_that_stops_reading_holds_up_no_one(agent):
    """One connection sends requests with big ids and never reads the replies;
    another connection is answered all along, and the first is dropped once
    it has piled up too much."""
    agent.start()

    async def scenario():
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
    run(scenario())


def test_job_events_do_not_wait_for_a_stalled_connection(agent):
    """One connection stops reading with its socket full; job events broadcast
    to it must not hold up another connection's prints, and the stalled one
    is let go once its write has waited 10 seconds."""
    agent.start()

    async def scenario():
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
    run(scenario())
