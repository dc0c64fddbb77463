#!/usr/bin/python3
"""What a large request leaves behind: the agent's resident memory before a
28 MiB ticket, at its peak while the ticket is handled, and a second after the
reply, for a ticket printed at once and for one queued to a printer out of
paper (its bytes then live in the job file). Target: the memory afterwards
within 40 MB of what it was before. Exits non-zero when the target is missed.
Run through scripts/run-benchmarks (inside a network namespace of its own)."""
import asyncio
import json
import os
import sys
import tempfile
import time

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from agent import Agent  # noqa: E402
from printers import Emulator  # noqa: E402

TARGET_MB = 40
LINE = "x" * 1000


def memory_mb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return 0.0


def ticket(printer):
    # 28 MiB of JSON: 28,000 lines of text.
    lines = [{"t": "text", "text": LINE} for _ in range(28000)]
    return json.dumps({"id": 1, "call": "ticket", "params": {"printer": printer, "lines": lines}})


async def send(port, message):
    async with websockets.connect("ws://127.0.0.1:%d/" % port, max_size=None, compression=None,
                                  ping_interval=None) as ws:
        await ws.recv()  # the challenge
        await ws.send(message)
        while True:
            reply = json.loads(await asyncio.wait_for(ws.recv(), 60))
            if "event" not in reply:
                return reply


def measure(root, state):
    agent = Agent(os.path.join(root, state))
    emulator = Emulator(os.path.join(root, state + "-printer"), state=state, fixed=True)
    try:
        agent.start()
        pid = agent.proc.pid
        time.sleep(0.5)
        before = memory_mb(pid, "VmRSS")
        reply = asyncio.run(send(agent.port, ticket(emulator.target)))
        if "error" in reply:
            raise SystemExit("memory_after: the ticket failed: %s" % reply["error"])
        time.sleep(1.0)
        after = memory_mb(pid, "VmRSS")
        peak = memory_mb(pid, "VmHWM")
        return before, peak, after, reply["result"]["state"]
    finally:
        agent.kill()
        emulator.stop()


def main():
    failed = False
    with tempfile.TemporaryDirectory() as root:
        for state in ("ok", "paper_out"):
            before, peak, after, job = measure(root, state)
            print("memory_after: 28 MiB ticket, job %s: resident %.1f MB before, peak %.1f MB, "
                  "%.1f MB a second after the reply (target within %d MB of before)"
                  % (job, before, peak, after, TARGET_MB))
            failed = failed or after - before > TARGET_MB
    if failed:
        raise SystemExit("memory_after: target missed")


if __name__ == "__main__":
    main()
