"""printers.subscribe: one printer.status event per change of state or warning."""
import asyncio
import json

from printers import STATES
from wsclient import call, connect, run

TICK = 5  # seconds between the agent's status rounds


async def status_events(ws, seconds):
    """The printer.status events received within the next seconds."""
    events = []
    deadline = asyncio.get_running_loop().time() + seconds
    while True:
        left = deadline - asyncio.get_running_loop().time()
        if left <= 0:
            return events
        try:
            msg = json.loads(await asyncio.wait_for(ws.recv(), left))
        except asyncio.TimeoutError:
            return events
        if msg.get("event") == "printer.status":
            events.append(msg)


def test_events_follow_state_changes_only(agent, emulator):
    agent.start()
    address = "127.0.0.1:%d" % emulator.port
    key = "net:" + address  # the name job summaries and events give it

    async def scenario():
        ws, _ = await connect(agent.port)
        assert await call(ws, "printers.subscribe", {"printers": [emulator.target]}) == \
            {"id": 1, "result": True}
        first = await status_events(ws, TICK + 1.5)
        assert first == [{"event": "printer.status", "key": key, "status": {
            "printer": address, "state": "ok", "online": True, "warning": "", "detail": "", "key": key}}]
        # Unchanged for a whole round: nothing.
        probes = len(emulator.queries())
        assert await status_events(ws, TICK + 0.5) == []
        assert len(emulator.queries()) > probes
        # A device that stops answering status queries is still "ok", with
        # another detail only: nothing.
        emulator.set_answers({})
        probes = len(emulator.queries())
        assert await status_events(ws, TICK + 2) == []
        assert len(emulator.queries()) > probes
        emulator.set_answers(STATES["paper_out"])
        changed = await status_events(ws, TICK + 1.5)
        assert changed == [{"event": "printer.status", "key": key, "status": {
            "printer": address, "state": "paper_out", "online": False, "warning": "",
            "detail": "sin papel", "key": key}}]
        await ws.close()
    run(scenario())
