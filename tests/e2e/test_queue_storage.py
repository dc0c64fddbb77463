"""The queue on real file systems that refuse writes: a full tmpfs and a
read-only folder. A job answered "queued" is in its file; the others get the
reason; a restart finds every acknowledged job."""
import asyncio
import base64
import json
import os

from mounts import PrivateMount
from printers import wait_for
from wsclient import call, connect, run

FULL = "no se pudo guardar el trabajo: disco lleno"
READ_ONLY = "no se pudo guardar el trabajo: carpeta de solo lectura"


def job_data(n, size=60000):
    mark = b"<job %d>" % n
    return mark + bytes((n + i) % 251 for i in range(size - len(mark)))


def print_jobs(agent, emulator, numbers):
    """Prints each job of numbers, each on a connection of its own: all but
    the first wait behind the printer's oldest job, side by side. Returns the
    replies in the order of numbers."""
    async def one(n):
        ws, _ = await connect(agent.port)
        data = base64.b64encode(job_data(n)).decode()
        reply = await call(ws, "print", {"printer": emulator.target, "data": [{"format": "base64", "data": data}]},
                           timeout=30)
        await ws.close()
        return reply

    async def scenario():
        return await asyncio.gather(*(one(n) for n in numbers))
    return run(scenario())


def live_jobs(agent):
    async def scenario():
        ws, _ = await connect(agent.port)
        jobs = (await call(ws, "queue.list"))["result"]
        await ws.close()
        return {j["id"]: j for j in jobs if j["state"] in ("queued", "printing")}
    return run(scenario())


def queue_log_count(agent, text):
    """The queue's own lines about text (each failed request has a line too)."""
    return sum(1 for line in agent.log_lines() if "cola: " + text in line)


def fast_retries(agent):
    agent.write_data_file("config.json", json.dumps({"retry_every_seconds": 1}))


def test_a_full_disk_refuses_jobs_and_loses_none(agent, emulator):
    fast_retries(agent)
    emulator.set_state("paper_out")  # every job waits in the queue
    queue = agent.data_path("queue")
    mount = PrivateMount(queue, tmpfs_size="1m")
    agent.command = mount.enter(agent.command)
    try:
        agent.start()
        replies = print_jobs(agent, emulator, range(40))
        queued = {r["result"]["id"]: n for n, r in enumerate(replies) if "result" in r}
        refused = [r for r in replies if "result" not in r]
        assert all(r["result"]["state"] == "queued" for r in replies if "result" in r), replies
        assert all(r["error"] == FULL for r in refused), refused
        # 60 KB jobs in 1 MiB: some fit, the rest are refused.
        assert len(queued) >= 5 and len(refused) >= 5, (len(queued), len(refused))

        # Every job answered "queued" is whole in its file, and only those
        # (with the progress of retries that could be written beside them).
        names = os.listdir(mount.path())
        assert sorted(n for n in names if n.endswith(".json")) == sorted(id_ + ".json" for id_ in queued)
        assert {n[:-len(".progress")] for n in names if not n.endswith(".json")} <= set(queued), names
        for id_, n in queued.items():
            with open(mount.path(id_ + ".json")) as f:
                stored = json.load(f)
            assert base64.b64decode(stored["data"], validate=True) == job_data(n)
        assert set(live_jobs(agent)) == set(queued)
        assert queue_log_count(agent, FULL) == 1, agent.log_lines()

        agent.kill()
        agent.start()
        assert set(live_jobs(agent)) == set(queued)
        # The printer recovers: each acknowledged job prints once.
        emulator.set_state("ok")
        wait_for(lambda: not live_jobs(agent), timeout=60, step=0.2, what="the stored jobs printed")
        printed = emulator.received()
        for n in queued.values():
            assert printed.count(job_data(n)) == 1
        assert os.listdir(mount.path()) == []
    finally:
        agent.kill()
        mount.stop()


def test_a_read_only_queue_folder_refuses_jobs_and_loses_none(agent, emulator):
    fast_retries(agent)
    emulator.set_state("paper_out")
    agent.start()
    stored = {r["result"]["id"] for r in print_jobs(agent, emulator, range(3))}
    agent.kill()

    command = agent.command
    mount = PrivateMount(agent.data_path("queue"), read_only=True)
    agent.command = mount.enter(command)
    try:
        agent.start()
        assert set(live_jobs(agent)) == stored
        replies = print_jobs(agent, emulator, range(3, 6))
        assert [r.get("error") for r in replies] == [READ_ONLY] * 3
        assert set(live_jobs(agent)) == stored

        # The retries of the oldest stored job (the others wait behind it)
        # fail to write their progress too: still the one line, not one per
        # job nor per attempt.
        def retried():
            return max(j["attempts"] for j in live_jobs(agent).values()) >= 3
        wait_for(retried, timeout=30, step=0.2, what="three attempts of the oldest stored job")
        assert queue_log_count(agent, READ_ONLY) == 1, agent.log_lines()
        agent.kill()
    finally:
        agent.kill()
        mount.stop()

    # Writable again: nothing was lost.
    agent.command = command
    agent.start()
    assert set(live_jobs(agent)) == stored
    names = os.listdir(agent.data_path("queue"))
    assert sorted(n for n in names if n.endswith(".json")) == sorted(id_ + ".json" for id_ in stored)
