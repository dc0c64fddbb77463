#!/usr/bin/python3
"""Print throughput of the real agent: print requests sent one after another on
one connection to one network printer emulator, then on two connections to two
emulators at once. The requests come from build/bench/tools/print_client, a
lean C++ WebSocket client, so that the figures are the agent's and not a
script's. Prints jobs per second and the median and 99th percentile reply
time; every reply must show the job "printed", and every byte must reach the
emulators. Run through scripts/run-benchmarks (inside a network namespace of
its own)."""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from agent import Agent, BUILD  # noqa: E402
from printers import Emulator  # noqa: E402

JOBS_PER_CONNECTION = 1000
TICKET = "Corvane\n" + "1x Café con leche          1,80 €\n" * 20


def run_case(agent, emulators, ticket_path):
    client = os.path.join(BUILD, "bench", "tools", "print_client")
    out = subprocess.run([client, "--port", str(agent.port), "--jobs", str(JOBS_PER_CONNECTION),
                          "--ticket", ticket_path, *("127.0.0.1:%d" % e.port for e in emulators)],
                         capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        raise SystemExit("print_throughput: %s" % out.stderr.strip())
    print("print_throughput: " + out.stdout.strip())


def main():
    with tempfile.TemporaryDirectory() as root:
        ticket_path = os.path.join(root, "ticket.txt")
        with open(ticket_path, "w", encoding="utf-8") as f:
            f.write(TICKET)
        agent = Agent(root)
        emulators = [Emulator(os.path.join(root, "printer%d" % i), fixed=True) for i in range(2)]
        try:
            agent.start()
            run_case(agent, emulators[:1], ticket_path)
            run_case(agent, emulators, ticket_path)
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
