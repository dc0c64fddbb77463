"""The queue across hard kills: nothing acknowledged is lost, nothing stored is torn."""
import asyncio
import base64
import json
import os
import random
import re

import websockets

from printers import wait_for
from wsclient import call, connect, run

MARK = re.compile(rb"<job (\d+)>")


def fast_retries(agent):
    agent.write_data_file("config.json", json.dumps({"retry_every_seconds": 1}))


def job_data(n):
    return "<job %d>%s\n" % (n, "." * (n % 37))


def printed_counts(emulator, numbers):
    """How many times each job's whole data reached the printer (left out when never)."""
    record = emulator.received()
    counts = {n: record.count(job_data(n).encode()) for n in numbers}
    return {n: c for n, c in counts.items() if c}


def stored_jobs(agent):
    """Every job file in queue/, each of which must be a whole job record, and
    every progress file beside them, each whole too (one whose job file is
    gone is left by a kill between the two removals, and start-up removes it).
    A write cut short leaves only its temporary file, which start-up removes."""
    folder = agent.data_path("queue")
    jobs = {}
    for name in os.listdir(folder):
        if re.search(r"\.tmp-[0-9a-f]{8}$", name):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            content = f.read()
        if name.endswith(".progress"):
            assert set(json.loads(content)) == {"attempts", "next_try", "last_error"}, name
            continue
        job = json.loads(content)  # raises on a torn file
        assert re.fullmatch("[0-9a-f]{12}", job["id"]) and name == job["id"] + ".json", name
        data = base64.b64decode(job["data"], validate=True)
        assert MARK.fullmatch(data.split(b">")[0] + b">"), data
        jobs[job["id"]] = data
    return jobs


def live_jobs(agent):
    async def scenario():
        ws, _ = await connect(agent.port)
        jobs = (await call(ws, "queue.list"))["result"]
        await ws.close()
        return [j for j in jobs if j["state"] in ("queued", "printing")]
    return run(scenario())


def test_two_hundred_stored_jobs_print_once_after_a_kill(agent, emulator):
    fast_retries(agent)
    emulator.set_state("paper_out")
    agent.start()
    count = 200

    async def submit(n):
        # One connection each: every request but the first waits its 8 s
        # behind the printer's oldest job, so they wait side by side.
        ws, _ = await connect(agent.port)
        s = (await call(ws, "print", {"printer": emulator.target, "data": [{"data": job_data(n)}]},
                        timeout=30))["result"]
        await ws.close()
        return s

    async def scenario():
        return await asyncio.gather(*(submit(n) for n in range(count)))
    summaries = run(scenario())
    assert all(s["state"] == "queued" for s in summaries)
    assert len(stored_jobs(agent)) == count
    agent.kill()
    assert len(stored_jobs(agent)) == count
    agent.start()
    emulator.set_state("ok")
    wait_for(lambda: not live_jobs(agent), timeout=120, step=0.5, what="every job printed")
    assert printed_counts(emulator, range(count)) == {n: 1 for n in range(count)}
    assert len(emulator.received()) == sum(len(job_data(n)) for n in range(count))
    assert os.listdir(agent.data_path("queue")) == []


def test_random_kills_while_printing(agent, emulator):
    fast_retries(agent)
    rng = random.Random(20240611)
    acknowledged = set()
    sent = 0
    rounds = 6

    async def client(port, numbers):
        try:
            ws, _ = await connect(port)
            for n in numbers:
                r = await call(ws, "print", {"printer": emulator.target, "data": [{"data": job_data(n)}]},
                               timeout=15)
                assert r["result"]["state"] in ("printed", "queued", "printing"), r
                acknowledged.add(n)
        except (websockets.ConnectionClosed, OSError, asyncio.TimeoutError):
            pass  # the agent was killed under us

    async def one_round(numbers, kill_after):
        tasks = [asyncio.ensure_future(client(agent.port, numbers[i::4])) for i in range(4)]
        await asyncio.sleep(kill_after)
        agent.proc.kill()
        await asyncio.gather(*tasks)

    for _ in range(rounds):
        agent.start()
        numbers = list(range(sent, sent + 400))
        sent += len(numbers)
        run(one_round(numbers, rng.uniform(0.3, 1.5)))
        agent.proc.wait()
        stored_jobs(agent)  # every file left behind is whole
    agent.start()
    wait_for(lambda: not live_jobs(agent), timeout=60, step=0.5, what="the stored jobs printed")
    counts = printed_counts(emulator, range(sent))
    lost = sorted(acknowledged - set(counts))
    twice = sorted(n for n, c in counts.items() if c > 1)
    print("random kills: %d sent, %d acknowledged, %d printed, printed twice: %s"
          % (sent, len(acknowledged), len(counts), twice))
    assert len(acknowledged) > rounds * 4
    assert lost == []
    # A job cut off mid-send is sent again whole after the restart; at most
    # that one job per kill can show twice.
    assert len(twice) <= rounds
