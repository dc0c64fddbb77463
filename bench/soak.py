#!/usr/bin/python3
"""Load and soak run of the real agent: 200 connections for 60 seconds mixing
getVersion, print (to two printer emulators), queue.list, printers.status and
status subscriptions, beside three that misbehave: one that never reads, one
that sends a 33 MiB message and one that sends a deeply nested JSON value.

Prints the requests served, the errors by kind, and the agent's peak resident
memory and threads, and checks that every job the agent accepted reached an
emulator exactly once. Target: no failure on a well-behaved connection, and a
peak resident memory under 100 MB (no browser runs here). Exits non-zero when
the target is missed. CORVANE_SOAK_SECONDS and CORVANE_SOAK_CONNECTIONS change
the length and the number of connections. Run through scripts/run-benchmarks
(inside a network namespace of its own)."""
import asyncio
import collections
import json
import os
import random
import re
import sys
import tempfile
import threading
import time

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from agent import Agent  # noqa: E402
from printers import Emulator, wait_for  # noqa: E402

SECONDS = float(os.environ.get("CORVANE_SOAK_SECONDS", "60"))
CONNECTIONS = int(os.environ.get("CORVANE_SOAK_CONNECTIONS", "200"))
MEMORY_TARGET_MB = 100
REPLY_TIMEOUT = 60  # a print waits up to 8 s for its first attempt; the rest is load
MARK = re.compile(rb"SOAK (\d+) (\d+)\n")


class Tally:
    def __init__(self):
        self.served = collections.Counter()    # method -> replies without error
        self.errors = collections.Counter()    # kind -> count, well-behaved connections
        self.misbehaving = collections.Counter()  # what the three others saw
        self.accepted = set()                  # (connection, n) of print jobs the agent took


class Sampler(threading.Thread):
    """Reads the agent's thread count from /proc while the run lasts; the peak
    resident memory is the kernel's own high-water mark (VmHWM)."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.peak_threads = 0
        self.stop = threading.Event()

    def status(self):
        fields = {}
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                key, _, value = line.partition(":")
                fields[key] = value.strip()
        return fields

    def run(self):
        while not self.stop.is_set():
            try:
                self.peak_threads = max(self.peak_threads, int(self.status()["Threads"]))
            except (OSError, KeyError, ValueError):
                return
            self.stop.wait(0.1)

    def peak_rss_mb(self):
        return int(self.status()["VmHWM"].split()[0]) / 1024


async def open_connection(port, **options):
    settings = dict(compression=None, max_size=None, ping_interval=None, open_timeout=REPLY_TIMEOUT)
    settings.update(options)
    ws = await websockets.connect("ws://127.0.0.1:%d/" % port, **settings)
    await asyncio.wait_for(ws.recv(), REPLY_TIMEOUT)  # the challenge
    return ws


async def well_behaved(n, port, emulators, tally, end):
    """Sends one request at a time until the end, checking every reply."""
    rng = random.Random(n)
    try:
        ws = await open_connection(port)
    except Exception as e:  # noqa: BLE001 - every failure is counted by kind
        tally.errors["connect: %s" % type(e).__name__] += 1
        return
    seq = 0
    try:
        keys = [e.key for e in emulators]
        await ws.send(json.dumps({"id": 0, "call": "printers.subscribe", "params": {"printers": keys}}))
        pending_id = 0
        method = "printers.subscribe"
        while True:
            while True:  # events (job, printer.status) come between replies
                msg = json.loads(await asyncio.wait_for(ws.recv(), REPLY_TIMEOUT))
                if "event" not in msg:
                    break
            if msg.get("id") != pending_id:
                tally.errors["reply out of order"] += 1
            elif "error" in msg:
                tally.errors["%s: %s" % (method, msg["error"])] += 1
            else:
                tally.served[method] += 1
                if method == "print":
                    tally.accepted.add((n, seq))
            if time.monotonic() >= end:
                break
            seq += 1
            pending_id = seq
            roll = rng.random()
            if roll < 0.4:
                method, params = "getVersion", None
            elif roll < 0.6:
                method = "print"
                params = {"printer": emulators[seq % 2].target, "data": [{"data": "SOAK %d %d\n" % (n, seq)}]}
            elif roll < 0.8:
                method, params = "queue.list", {}
            else:
                method, params = "printers.status", {"printer": emulators[seq % 2].target}
            req = {"id": seq, "call": method}
            if params is not None:
                req["params"] = params
            await ws.send(json.dumps(req))
    except asyncio.TimeoutError:
        tally.errors["no reply within %d s" % REPLY_TIMEOUT] += 1
    except websockets.ConnectionClosed as e:
        tally.errors["connection closed (%s)" % e.code] += 1
    finally:
        await ws.close()


async def never_reads(port, tally, end):
    """Subscribes and asks, and reads nothing, until the agent drops it."""
    try:
        ws = await open_connection(port, max_queue=1, read_limit=1024)
        for i in range(100000):
            await ws.send(json.dumps({"id": i, "call": "queue.list"}))
            if time.monotonic() >= end:
                break
            await asyncio.sleep(0.001)
        tally.misbehaving["never reads: still open at the end"] += 1
    except websockets.ConnectionClosed as e:
        tally.misbehaving["never reads: closed by the agent (%s)" % e.code] += 1
    except Exception as e:  # noqa: BLE001
        tally.misbehaving["never reads: %s" % type(e).__name__] += 1


async def oversized(port, tally):
    ws = await open_connection(port)
    try:
        await ws.send('{"id":1,"call":"print","params":{"data":[{"data":"' + "x" * (33 << 20) + '"}]}}')
        await asyncio.wait_for(ws.recv(), REPLY_TIMEOUT)
        tally.misbehaving["33 MiB message: answered"] += 1
    except websockets.ConnectionClosed as e:
        tally.misbehaving["33 MiB message: closed with %s" % e.code] += 1
    finally:
        await ws.close()


async def deeply_nested(port, tally):
    ws = await open_connection(port)
    try:
        await ws.send('{"id":1,"call":"queue.list","params":' + "[" * 100000 + "]" * 100000 + "}")
        msg = json.loads(await asyncio.wait_for(ws.recv(), REPLY_TIMEOUT))
        tally.misbehaving["deeply nested JSON: %s" % ("error reply" if "error" in msg else "answered")] += 1
    except websockets.ConnectionClosed as e:
        tally.misbehaving["deeply nested JSON: closed with %s" % e.code] += 1
    finally:
        await ws.close()


async def soak(port, emulators, tally):
    end = time.monotonic() + SECONDS
    tasks = [well_behaved(n, port, emulators, tally, end) for n in range(CONNECTIONS)]
    tasks += [never_reads(port, tally, end), oversized(port, tally), deeply_nested(port, tally)]
    await asyncio.gather(*tasks)


def printed_marks(emulators):
    """How many times each job's mark reached a printer."""
    seen = collections.Counter()
    for e in emulators:
        for m in MARK.finditer(e.received()):
            seen[(int(m.group(1)), int(m.group(2)))] += 1
    return seen


def main():
    with tempfile.TemporaryDirectory() as root:
        agent = Agent(root)
        emulators = [Emulator(os.path.join(root, "printer%d" % i), fixed=True) for i in range(2)]
        tally = Tally()
        try:
            agent.start()
            sampler = Sampler(agent.proc.pid)
            sampler.start()
            started = time.monotonic()
            asyncio.run(soak(agent.port, emulators, tally))
            took = time.monotonic() - started
            # Jobs answered "queued" print later: wait until each is out.
            try:
                wait_for(lambda: set(printed_marks(emulators)) >= tally.accepted, timeout=120,
                         what="every accepted job at an emulator")
            except AssertionError:
                pass
            sampler.stop.set()
            sampler.join()
            peak_mb = sampler.peak_rss_mb()
            alive = agent.proc.poll() is None
        finally:
            agent.kill()
            for e in emulators:
                e.stop()

        seen = printed_marks(emulators)
        missing = [k for k in tally.accepted if seen[k] == 0]
        twice = [k for k, c in seen.items() if c > 1]
        served = sum(tally.served.values())
        print("soak: %d connections for %.0f s: %d requests served (%.0f/s): %s"
              % (CONNECTIONS, took, served, served / took,
                 ", ".join("%s %d" % kv for kv in sorted(tally.served.items()))))
        print("soak: errors on well-behaved connections: %s"
              % (", ".join("%s: %d" % kv for kv in sorted(tally.errors.items())) or "none"))
        print("soak: misbehaving connections: %s"
              % ", ".join("%s: %d" % kv for kv in sorted(tally.misbehaving.items())))
        print("soak: jobs accepted %d, printed once %d, missing %d, printed more than once %d"
              % (len(tally.accepted), sum(1 for k in tally.accepted if seen[k] == 1), len(missing), len(twice)))
        print("soak: agent peak resident memory %.1f MB (target under %d MB), peak threads %d"
              % (peak_mb, MEMORY_TARGET_MB, sampler.peak_threads))
        failed = []
        if not alive:
            failed.append("the agent ended during the run")
        if tally.errors:
            failed.append("failures on well-behaved connections")
        if missing or twice:
            failed.append("jobs not printed exactly once")
        if peak_mb >= MEMORY_TARGET_MB:
            failed.append("peak resident memory over the target")
        if failed:
            raise SystemExit("soak: target missed: " + "; ".join(failed))


if __name__ == "__main__":
    main()
