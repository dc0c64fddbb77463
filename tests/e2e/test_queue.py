"""The persistent queue seen from pages: retries, job events, restarts, cancel and retry."""
import asyncio
import json
import os

import pytest

from printers import wait_for
from test_access import QUESTION
from wsclient import call, connect, run


def fast_retries(agent, seconds=1):
    agent.write_data_file("config.json", json.dumps({"retry_every_seconds": seconds}))


def text_job(printer, text, name=""):
    return {"printer": printer, "data": [{"data": text}], "job": name}


async def next_event(ws, match=lambda ev: True, timeout=10):
    """The next job event for which match(event) holds; others are skipped."""
    while True:
        msg = json.loads(await asyncio.wait_for(ws.recv(), timeout))
        if msg.get("event") == "job" and match(msg):
            return msg


async def call_seeing_events(ws, method, params, timeout=15):
    """Sends one request; returns its reply and the job events that came before it."""
    await ws.send(json.dumps({"id": 1, "call": method, "params": params}))
    events = []
    while True:
        msg = json.loads(await asyncio.wait_for(ws.recv(), timeout))
        if "event" not in msg:
            return msg, events
        if msg["event"] == "job":
            events.append(msg)


def listed(agent):
    async def scenario():
        ws, _ = await connect(agent.port)
        jobs = (await call(ws, "queue.list"))["result"]
        await ws.close()
        return jobs
    return run(scenario())


def test_paper_out_keeps_the_job_queued_until_the_printer_recovers(agent, emulator):
    fast_retries(agent)
    emulator.set_state("paper_out")
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port)
        first = (await call(ws, "print", text_job(emulator.target, "TICKET-1\n"), timeout=15))["result"]
        assert (first["state"], first["attempts"], first["error"]) == ("queued", 1, "sin papel")
        # Further failed attempts arrive as job events with growing attempts
        # (the first attempt's event may come before or after the reply).
        seen = []
        while len(seen) < 3:
            ev = await next_event(ws, lambda ev: ev["attempts"] > 1)
            assert ev["id"] == first["id"] and ev["printer"] == emulator.key
            assert (ev["state"], ev["error"]) == ("queued", "sin papel")
            seen.append(ev["attempts"])
        assert seen == [2, 3, 4]
        assert emulator.received() == b""
        emulator.set_state("ok")
        ev = await next_event(ws)
        assert ev == {"event": "job", "id": first["id"], "state": "printed", "error": "",
                      "attempts": 5, "printer": emulator.key}
        jobs = (await call(ws, "queue.list"))["result"]
        await ws.close()
        return first, jobs
    first, jobs = run(scenario())
    assert [(j["id"], j["state"], j["attempts"], j["error"]) for j in jobs] == \
        [(first["id"], "printed", 5, "")]
    assert emulator.received() == b"TICKET-1\n"
    assert os.listdir(agent.data_path("queue")) == []


def test_job_events_reach_every_connection(agent, emulator):
    agent.start()

    async def scenario():
        a, _ = await connect(agent.port)
        b, _ = await connect(agent.port, origin="http://localhost")
        answer, seen_by_a = await call_seeing_events(a, "print", text_job(emulator.target, "X"))
        summary = answer["result"]
        events = [seen_by_a[0] if seen_by_a else await next_event(a), await next_event(b)]
        await a.close()
        await b.close()
        return summary, events
    summary, events = run(scenario())
    expected = {"event": "job", "id": summary["id"], "state": "printed", "error": "", "attempts": 1,
                "printer": emulator.key}
    assert events == [expected, expected]


def test_a_page_nobody_allowed_hears_job_events_only_once_let_in(agent, emulator):
    agent.set_answers(["yes"])
    agent.start()

    async def scenario():
        watcher, _ = await connect(agent.port, origin="https://vigila.example")
        shop, _ = await connect(agent.port)
        answer, events = await call_seeing_events(shop, "print", text_job(emulator.target, "UNO"))
        first = answer["result"]
        if not events:
            await next_event(shop, lambda ev: ev["id"] == first["id"])
        # The site is let in on another of its connections; the watcher,
        # which asked nothing, hears the jobs from then on.
        asker, _ = await connect(agent.port, origin="https://vigila.example")
        assert (await call(asker, "queue.list", timeout=30)).get("error") is None
        second = (await call(shop, "print", text_job(emulator.target, "DOS")))["result"]
        heard = await next_event(watcher)
        for ws in (watcher, shop, asker):
            await ws.close()
        return first, second, heard
    first, second, heard = run(scenario())
    assert heard["id"] == second["id"] != first["id"]
    assert agent.questions() == [QUESTION % "https://vigila.example"]


@pytest.mark.windows
def test_a_queued_job_survives_a_restart(agent, emulator):
    emulator.set_state("paper_out")  # the default 15 s between attempts: no second one here
    agent.start()

    async def submit():
        ws, _ = await connect(agent.port)
        s = (await call(ws, "print", text_job(emulator.target, "KEEP", "guardado"), timeout=15))["result"]
        await ws.close()
        return s
    before = run(submit())
    assert before["state"] == "queued"
    agent.restart()
    after = listed(agent)
    assert after == [before]
    with open(agent.data_path("queue", before["id"] + ".json")) as f:
        stored = json.load(f)
    assert list(stored) == ["id", "target", "name", "data", "attempts", "created", "next_try",
                            "last_error", "state"]
    assert stored["target"] == {"name": "", "host": "127.0.0.1", "port": emulator.port}
    assert (stored["data"], stored["state"], stored["last_error"]) == ("S0VFUA==", "queued", "sin papel")


def test_cancel_and_retry(agent, emulator):
    fast_retries(agent, 60)
    emulator.set_state("paper_out")
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port)
        oldest = (await call(ws, "print", text_job(emulator.target, "OLDEST"), timeout=15))["result"]
        # Waits behind the oldest job: answered after 8 s, never attempted.
        younger = (await call(ws, "print", text_job(emulator.target, "CANCELLED"), timeout=15))["result"]
        assert (younger["state"], younger["attempts"]) == ("queued", 0)
        answers = [(await call(ws, method, params, id=i))
                   for i, (method, params) in enumerate([
                       ("queue.cancel", {"id": younger["id"]}),
                       ("queue.cancel", {"id": younger["id"]}),
                       ("queue.retry", {"id": "000000000000"}),
                       ("queue.cancel", {"id": "000000000000"}),
                       ("queue.retry", None),
                   ])]
        jobs = (await call(ws, "queue.list"))["result"]
        # The printer recovers; a retry makes the oldest job due at once
        # instead of in a minute.
        emulator.set_state("ok")
        retried, events = await call_seeing_events(ws, "queue.retry", {"id": oldest["id"]})
        printed = [e for e in events if e["state"] == "printed"]
        ev = printed[0] if printed else await next_event(ws, lambda ev: ev["state"] == "printed")
        await ws.close()
        return oldest, younger, answers, jobs, retried, ev
    oldest, younger, answers, jobs, retried, ev = run(scenario())
    assert [a.get("result") for a in answers[:4]] == [True, False, False, False]
    assert "result" not in answers[4] and answers[4]["error"]
    assert [(j["id"], j["state"]) for j in jobs] == [(oldest["id"], "queued"), (younger["id"], "cancelled")]
    assert retried["result"] is True
    assert (ev["id"], ev["state"], ev["attempts"]) == (oldest["id"], "printed", 2)
    wait_for(lambda: emulator.received() == b"OLDEST", what="the oldest job printed")
    assert b"CANCELLED" not in emulator.received()
