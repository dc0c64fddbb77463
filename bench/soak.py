#!/usr/bin/python3
"""Load and soak run of the real agent: 200 connections for 60 seconds mixing
getVersion, print (to two printer emulators), queue.list, printers.status and
status subscriptions, beside connections that misbehave or attack: one that
never reads, one that sends a 33 MiB message, one that sends a deeply nested
JSON value, a refused page's 32 MiB auth, 50 connections of a refused page
each sending 32 MiB messages over and over, and 1,000 sockets that never speak
(replaced as the agent closes them), with the agent held to 1,024 descriptors.

Prints the requests served, the well-behaved requests' latency (median, p99,
max), the errors by kind, and the agent's peak resident memory and threads,
and checks that every job the agent accepted reached an emulator exactly once.
Target: no failure on a well-behaved connection, a p99 latency under 250 ms
and a peak resident memory under 300 MB (no browser runs here). Exits
non-zero when the target is missed. CORVANE_SOAK_SECONDS,
CORVANE_SOAK_CONNECTIONS, CORVANE_SOAK_FLOODERS and CORVANE_SOAK_SILENT
change the length and the numbers of connections. Run through
scripts/run-benchmarks (inside a network namespace of its own)."""
import asyncio
import collections
import http.client
import itertools
import json
import multiprocessing
import os
import random
import re
import resource
import selectors
import socket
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
FLOODERS = int(os.environ.get("CORVANE_SOAK_FLOODERS", "50"))
SILENT = int(os.environ.get("CORVANE_SOAK_SILENT", "1000"))
AGENT_DESCRIPTORS = 1024
MEMORY_TARGET_MB = 300
P99_TARGET_MS = 250
REPLY_TIMEOUT = 60  # a print waits up to 8 s for its first attempt; the rest is load
REFUSED = "https://hostil.example"
LARGEST = 32 << 20  # the largest message the agent takes
MARK = re.compile(rb"SOAK (\d+) (\d+)\n")
PACED_MARK = re.compile(rb"PACED (\d+) (\d+)\n")
PACED = 10  # pages measured, one request every 100 ms each


class Tally:
    def __init__(self):
        self.served = collections.Counter()    # method -> replies without error
        self.errors = collections.Counter()    # kind -> count, well-behaved connections
        self.misbehaving = collections.Counter()  # what the three others saw
        self.accepted = set()                  # (connection, n) of print jobs the agent took
        self.latencies = []                    # seconds from request to reply, paced pages
        self.status_latencies = []             # seconds of each GET /status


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


async def refused_auth(port, tally):
    """A page nobody allowed sends an auth of 32 MiB: refused unread."""
    ws = await open_connection(port, origin=REFUSED)
    try:
        await ws.send('{"id":1,"call":"auth","params":{"keyId":"' + "k" * (LARGEST - 64) + '"}}')
        msg = json.loads(await asyncio.wait_for(ws.recv(), REPLY_TIMEOUT))
        tally.misbehaving["32 MiB auth: %s" % msg.get("error", "answered")[:40]] += 1
    except websockets.ConnectionClosed as e:
        tally.misbehaving["32 MiB auth: closed with %s" % e.code] += 1
    finally:
        await ws.close()


async def flooder(port, tally, end):
    """A refused page sending 32 MiB prints, one after another, until the end."""
    message = '{"id":1,"call":"print","params":{"data":[{"data":"' + "x" * (LARGEST - 64) + '"}]}}'
    try:
        ws = await open_connection(port, origin=REFUSED)
    except Exception as e:  # noqa: BLE001
        tally.misbehaving["flooder: %s" % type(e).__name__] += 1
        return
    try:
        while time.monotonic() < end:
            await ws.send(message)
            msg = json.loads(await asyncio.wait_for(ws.recv(), REPLY_TIMEOUT))
            tally.misbehaving["32 MiB refused prints: %s" % msg.get("error", "answered")[:30]] += 1
    except (websockets.ConnectionClosed, asyncio.TimeoutError) as e:
        tally.misbehaving["32 MiB refused prints: %s" % type(e).__name__] += 1
    finally:
        await ws.close()


class SilentSockets(threading.Thread):
    """Keeps up to `count` TCP connections to the agent open that never send a
    byte; each one the agent closes is opened again a second later, as a
    program that keeps trying would."""

    def __init__(self, port, count, end):
        super().__init__(daemon=True)
        self.port, self.count, self.end = port, count, end
        self.closed_by_agent = 0
        self.refused = 0

    def open_one(self, sel):
        try:
            s = socket.create_connection(("127.0.0.1", self.port), timeout=5)
            s.setblocking(False)
            sel.register(s, selectors.EVENT_READ)
        except OSError:
            self.refused += 1

    def run(self):
        sel = selectors.DefaultSelector()
        for _ in range(self.count):
            self.open_one(sel)
        reopen = collections.deque()  # times at which a closed one is opened again
        while time.monotonic() < self.end:
            for key, _ in sel.select(timeout=0.05):
                sel.unregister(key.fileobj)
                key.fileobj.close()
                self.closed_by_agent += 1
                reopen.append(time.monotonic() + 1)
            while reopen and reopen[0] <= time.monotonic():
                reopen.popleft()
                self.open_one(sel)
        for key in list(sel.get_map().values()):
            key.fileobj.close()


async def paced_page(n, port, emulators, tally, end):
    """A page as a till uses it: one request every 100 ms, each timed."""
    rng = random.Random(1000 + n)
    ws = await open_connection(port)
    try:
        for seq in itertools.count(1):
            if time.monotonic() >= end:
                break
            roll = rng.random()
            if roll < 0.25:
                req = {"id": seq, "call": "getVersion"}
            elif roll < 0.5:
                req = {"id": seq, "call": "queue.list"}
            elif roll < 0.75:
                req = {"id": seq, "call": "printers.status", "params": {"printer": emulators[seq % 2]}}
            else:
                req = {"id": seq, "call": "print",
                       "params": {"printer": emulators[seq % 2], "data": [{"data": "PACED %d %d\n" % (n, seq)}]}}
            sent = time.monotonic()
            await ws.send(json.dumps(req))
            while True:
                msg = json.loads(await asyncio.wait_for(ws.recv(), REPLY_TIMEOUT))
                if "event" not in msg:
                    break
            tally.latencies.append(time.monotonic() - sent)
            if "error" in msg or msg.get("id") != seq:
                tally.errors["paced %s: %s" % (req["call"], msg.get("error", "reply out of order"))] += 1
            elif req["call"] == "print":
                tally.accepted.add(("paced", n, seq))
            await asyncio.sleep(0.1)
    except (asyncio.TimeoutError, websockets.ConnectionClosed) as e:
        tally.errors["paced page: %s" % type(e).__name__] += 1
    finally:
        await ws.close()


def status_probe(port, tally, end):
    """GET /status every 100 ms, each timed: what a page's discovery sees."""
    while time.monotonic() < end:
        sent = time.monotonic()
        try:
            conn = http.client.HTTPConnection("127.0.0.1", port, timeout=REPLY_TIMEOUT)
            conn.request("GET", "/status")
            if conn.getresponse().status != 200:
                tally.errors["/status: not 200"] += 1
            conn.close()
        except OSError as e:
            tally.errors["/status: %s" % type(e).__name__] += 1
        tally.status_latencies.append(time.monotonic() - sent)
        time.sleep(0.1)


def pages(port, targets, seconds, results):
    """The pages whose latency is measured, in a process of their own, so that
    the client side of the load does not count as the agent's."""
    tally = Tally()
    end = time.monotonic() + seconds
    probe = threading.Thread(target=status_probe, args=(port, tally, end))
    probe.start()

    async def run_pages():
        await asyncio.gather(*[paced_page(n, port, targets, tally, end) for n in range(PACED)])
    asyncio.run(run_pages())
    probe.join()
    results.put({"latencies": tally.latencies, "status_latencies": tally.status_latencies,
                 "errors": dict(tally.errors), "accepted": sorted(tally.accepted)})


async def attack(port, tally, end):
    silent = SilentSockets(port, SILENT, end)
    silent.start()
    tasks = [refused_auth(port, tally)] + [flooder(port, tally, end) for _ in range(FLOODERS)]
    await asyncio.gather(*tasks)
    silent.join()
    tally.misbehaving["silent sockets closed by the agent"] = silent.closed_by_agent
    if silent.refused:
        tally.misbehaving["silent sockets refused"] = silent.refused


def attacker(port, seconds, results):
    """The attacks, in a process of their own: building and sending 32 MiB
    messages must not slow down the pages whose latency is measured."""
    tally = Tally()
    asyncio.run(attack(port, tally, time.monotonic() + seconds))
    results.put(dict(tally.misbehaving))


async def soak(port, emulators, tally):
    end = time.monotonic() + SECONDS
    attacked, measured = multiprocessing.Queue(), multiprocessing.Queue()
    attacks = multiprocessing.Process(target=attacker, args=(port, SECONDS, attacked))
    timed = multiprocessing.Process(target=pages, args=(port, [e.target for e in emulators], SECONDS, measured))
    attacks.start()
    timed.start()
    tasks = [well_behaved(n, port, emulators, tally, end) for n in range(CONNECTIONS)]
    tasks += [never_reads(port, tally, end), oversized(port, tally), deeply_nested(port, tally)]
    await asyncio.gather(*tasks)
    loop = asyncio.get_running_loop()
    tally.misbehaving.update(await loop.run_in_executor(None, attacked.get))
    got = await loop.run_in_executor(None, measured.get)
    tally.latencies, tally.status_latencies = got["latencies"], got["status_latencies"]
    tally.errors.update(got["errors"])
    tally.accepted.update(tuple(a) for a in got["accepted"])
    attacks.join()
    timed.join()


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(len(ordered) * p))] if ordered else 0.0


def hold_agent_descriptors():
    resource.setrlimit(resource.RLIMIT_NOFILE, (AGENT_DESCRIPTORS, AGENT_DESCRIPTORS))


def printed_marks(emulators):
    """How many times each job's mark reached a printer."""
    seen = collections.Counter()
    for e in emulators:
        received = e.received()
        for m in MARK.finditer(received):
            seen[(int(m.group(1)), int(m.group(2)))] += 1
        for m in PACED_MARK.finditer(received):
            seen[("paced", int(m.group(1)), int(m.group(2)))] += 1
    return seen


def main():
    with tempfile.TemporaryDirectory() as root:
        agent = Agent(root)
        agent.preexec_fn = hold_agent_descriptors
        agent.write_data_file("origins.json", json.dumps({"allowed": {REFUSED: False}}))
        # This side holds every connection: the silent ones and the pages.
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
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
        lat, st = tally.latencies, tally.status_latencies
        print("soak: %d paced pages, %d requests: latency median %.1f ms, p99 %.1f ms (target under %d ms), "
              "max %.1f ms; /status median %.1f ms, p99 %.1f ms, max %.1f ms"
              % (PACED, len(lat), percentile(lat, 0.5) * 1000, percentile(lat, 0.99) * 1000, P99_TARGET_MS,
                 max(lat, default=0) * 1000, percentile(st, 0.5) * 1000, percentile(st, 0.99) * 1000,
                 max(st, default=0) * 1000))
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
        if max(percentile(lat, 0.99), percentile(st, 0.99)) * 1000 >= P99_TARGET_MS:
            failed.append("p99 latency over the target")
        if failed:
            raise SystemExit("soak: target missed: " + "; ".join(failed))


if __name__ == "__main__":
    main()
