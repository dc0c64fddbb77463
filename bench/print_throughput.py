#!/usr/bin/python3
"""Print throughput of the real agent: print requests sent one after another on
one connection to one network printer emulator, then on two connections to two
emulators at once. Prints jobs per second and the median and 99th percentile
reply time; every reply must show the job "printed". Run through
scripts/run-benchmarks (inside a network namespace of its own)."""
import asyncio
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from agent import Agent  # noqa: E402
from printers import Emulator  # noqa: E402
from wsclient import call, connect  # noqa: E402

JOBS_PER_CONNECTION = 300
TICKET = "Corvane\n" + "1x Café con leche          1,80 €\n" * 20


async def one_printer(port, emulator, count, times):
    ws, _ = await connect(port)
    params = {"printer": emulator.target, "data": [{"data": TICKET}]}
    for i in range(count):
        start = time.perf_counter()
        reply = await call(ws, "print", params, id=i, timeout=30)
        times.append(time.perf_counter() - start)
        if reply.get("result", {}).get("state") != "printed":
            raise SystemExit("print_throughput: job not printed: %r" % reply)
    await ws.close()


def run_case(agent, emulators):
    times = []

    async def scenario():
        await asyncio.gather(*(one_printer(agent.port, e, JOBS_PER_CONNECTION, times) for e in emulators))
    start = time.perf_counter()
    asyncio.run(scenario())
    elapsed = time.perf_counter() - start
    jobs = JOBS_PER_CONNECTION * len(emulators)
    times.sort()
    p99 = times[min(len(times) - 1, int(len(times) * 0.99))]
    print("print_throughput: %d connection(s) to %d printer(s): %.0f jobs/s, reply median %.2f ms, "
          "p99 %.2f ms (%d jobs)" % (len(emulators), len(emulators), jobs / elapsed,
                                     statistics.median(times) * 1000, p99 * 1000, jobs))


def main():
    with tempfile.TemporaryDirectory() as root:
        agent = Agent(root)
        emulators = [Emulator(os.path.join(root, "printer%d" % i), fixed=True) for i in range(2)]
        try:
            agent.start()
            run_case(agent, emulators[:1])
            run_case(agent, emulators)
            expected = len(TICKET.encode("cp858")) * JOBS_PER_CONNECTION
            sizes = [len(emulators[0].wait_received(2 * expected)), len(emulators[1].wait_received(expected))]
            if sizes != [2 * expected, expected]:
                raise SystemExit("print_throughput: bytes at the printers %r, expected %r"
                                 % (sizes, [2 * expected, expected]))
        finally:
            agent.kill()
            for e in emulators:
                e.stop()


if __name__ == "__main__":
    main()
