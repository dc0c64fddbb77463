#!/usr/bin/python3
"""Print throughput of the real agent: print requests sent one after another on
one connection to one network printer emulator, then on two connections to two
emulators at once. The requests come from build/bench/tools/print_client, a
lean C++ WebSocket client, so that the figures are the agent's and not a
script's. Prints jobs per second and the median and 99th percentile reply
time; every reply must show the job "printed", and every byte must reach the
emulators. Then, taken alternately with the agent's in the same run, the same
jobs written straight to the emulator (print_client --bare: connect, write,
wait for the printer's end), and the same again after the status queries the
agent must make before each job (print_client --bare-status: DLE EOT 1, 2 and
4, each answer read before the next query). Prints the agent's reply time
against both (target at most 1.5x the one that asks the status). Run through
scripts/run-benchmarks (inside a network namespace of its own)."""
import os
import re
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from agent import Agent, BUILD  # noqa: E402
from printers import Emulator  # noqa: E402

JOBS_PER_CONNECTION = 1000
SIDE_BY_SIDE_ROUNDS = 5
SIDE_BY_SIDE_JOBS = 200
TARGET = 1.5
TICKET = "Corvane\n" + "1x Café con leche          1,80 €\n" * 20


def client(args, emulators, jobs, ticket_path):
    """print_client's line for one run."""
    out = subprocess.run([os.path.join(BUILD, "bench", "tools", "print_client"), *args, "--jobs", str(jobs),
                          "--ticket", ticket_path, *("127.0.0.1:%d" % e.port for e in emulators)],
                         capture_output=True, text=True, timeout=600)
    if out.returncode != 0:
        raise SystemExit("print_throughput: %s" % out.stderr.strip())
    return out.stdout.strip()


def run_case(agent, emulators, ticket_path):
    print("print_throughput: " + client(["--port", str(agent.port)], emulators, JOBS_PER_CONNECTION, ticket_path))


def median_ms(line):
    return float(re.search(r"reply median ([0-9.]+) ms", line).group(1))


def side_by_side(agent, emulator, ticket_path, bytes_path):
    """Median reply times of the agent, of the bare write and of the bare write
    that asks the status first, rounds taken in turn; the median of each side's
    round medians."""
    sides = {"agent": (["--port", str(agent.port)], ticket_path), "bare": (["--bare"], bytes_path),
             "asked": (["--bare-status"], bytes_path)}
    medians = {side: [] for side in sides}
    for _ in range(SIDE_BY_SIDE_ROUNDS):
        for side, (args, path) in sides.items():
            medians[side].append(median_ms(client(args, [emulator], SIDE_BY_SIDE_JOBS, path)))
    a, b, s = (statistics.median(medians[side]) for side in ("agent", "bare", "asked"))
    print("print_throughput: one print to a network printer, request to printed reply %.2f ms; "
          "bare connect, write and the printer's end %.2f ms (%.2fx); the same asking the status first %.2f ms "
          "(%.2fx, target at most %.1fx): %s"
          % (a, b, a / b, s, a / s, TARGET, "met" if a / s <= TARGET else "not met"))


def main():
    with tempfile.TemporaryDirectory() as root:
        ticket_path = os.path.join(root, "ticket.txt")
        with open(ticket_path, "w", encoding="utf-8") as f:
            f.write(TICKET)
        # What the agent sends for the ticket: its text in the printer's code page.
        bytes_path = os.path.join(root, "ticket.bin")
        with open(bytes_path, "wb") as f:
            f.write(TICKET.encode("cp858"))
        agent = Agent(root)
        emulators = [Emulator(os.path.join(root, "printer%d" % i), fixed=True) for i in range(2)]
        try:
            agent.start()
            run_case(agent, emulators[:1], ticket_path)
            run_case(agent, emulators, ticket_path)
            side_by_side(agent, emulators[1], ticket_path, bytes_path)
            job = len(TICKET.encode("cp858"))
            expected = [2 * job * JOBS_PER_CONNECTION,
                        job * (JOBS_PER_CONNECTION + 3 * SIDE_BY_SIDE_ROUNDS * SIDE_BY_SIDE_JOBS)]
            sizes = [len(emulators[0].wait_received(expected[0])), len(emulators[1].wait_received(expected[1]))]
            if sizes != expected:
                raise SystemExit("print_throughput: bytes at the printers %r, expected %r" % (sizes, expected))
        finally:
            agent.kill()
            for e in emulators:
                e.stop()


if __name__ == "__main__":
    main()
