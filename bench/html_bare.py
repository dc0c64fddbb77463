#!/usr/bin/python3
"""The warm HTML print against a bare DevTools client, side by side.

The bare client starts the same browser with the same command line as the
agent's warm browser (read from the running browser's /proc entry), keeps one
page open ahead (a context of its own, the window 576 x 6000 at scale 1, its
virtual time paused) and, for a print, only loads the same page file (the same
3000 ms virtual-time budget), takes the same screenshot (PNG, optimizeForSpeed,
the same clip, found once beforehand with the agent's own script) and is done:
no painted rows, no raster, no queue, no printer. After each print it throws
the context away and opens the next page, outside the time measured.

Rounds alternate, agent then bare client, 1 s apart, ROUNDS of each, the whole
benchmark pinned to two processors (CORVANE_BENCH_CPUS, "4,5" say; by default
the first two this process may run on). Prints both medians, the ratio and
whether it is within TARGET. Run through scripts/run-benchmarks."""
import asyncio
import base64
import fcntl
import importlib.util
import json
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from agent import Agent  # noqa: E402
from printers import Emulator  # noqa: E402

_spec = importlib.util.spec_from_file_location("html_bench", os.path.join(HERE, "html.py"))
html_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(html_bench)

ROUNDS = 30
PAUSE = 1.0
TARGET = 1.05
WIDTH = 576
WINDOW_HEIGHT = 6000
WHITE_MARGIN = 128  # rows kept under the lowest box, as the agent does


def pin():
    """Runs this process and everything it starts on two processors."""
    chosen = os.environ.get("CORVANE_BENCH_CPUS")
    cpus = [int(c) for c in chosen.split(",")] if chosen else sorted(os.sched_getaffinity(0))[:2]
    os.sched_setaffinity(0, cpus)
    return cpus


def painted_bottom_script():
    """The agent's own script that finds the lowest painted row."""
    with open(os.path.join(HERE, "..", "src", "html", "painted_extent.cpp")) as f:
        return re.search(r'R"JS\((.*?)\)JS"', f.read(), re.S).group(1)


def page_for(markup):
    """The page file the agent writes for a fragment at 576 dots (zoom 2)."""
    return ('<html><head><meta charset="utf-8"><style>html{zoom:2}</style>'
            '<style>html,body{margin:0;padding:0;background:#fff}</style></head><body>'
            + markup + '</body></html>')


class Pipe:
    """A DevTools client over the browser's pipe (descriptors 3 and 4)."""

    def __init__(self, command):
        to_child, self._write = os.pipe()
        self._read, from_child = os.pipe()

        def descriptors():
            # Out of the way first: either end may itself be 3 or 4.
            high = [fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_child, from_child)]
            os.dup2(high[0], 3)
            os.dup2(high[1], 4)

        self.proc = subprocess.Popen(command, preexec_fn=descriptors, close_fds=False,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(to_child)
        os.close(from_child)
        self._next = 0
        self._answers = {}
        self._events = []
        self._cv = threading.Condition()
        self._reader = threading.Thread(target=self._read_loop, daemon=True)
        self._reader.start()

    def _read_loop(self):
        pending = b""
        while True:
            data = os.read(self._read, 1 << 20)
            if not data:
                return
            pending += data
            while b"\0" in pending:
                text, _, pending = pending.partition(b"\0")
                m = json.loads(text)
                with self._cv:
                    if "id" in m:
                        self._answers[m["id"]] = m
                    else:
                        self._events.append((m.get("sessionId"), m.get("method")))
                    self._cv.notify_all()

    def post(self, method, params=None, session=None):
        self._next += 1
        m = {"id": self._next, "method": method, "params": params or {}}
        if session:
            m["sessionId"] = session
        os.write(self._write, json.dumps(m).encode() + b"\0")
        return self._next

    def call(self, method, params=None, session=None, timeout=30):
        n = self.post(method, params, session)
        with self._cv:
            if not self._cv.wait_for(lambda: n in self._answers, timeout):
                raise SystemExit("bare client: %s unanswered" % method)
            m = self._answers.pop(n)
        if "error" in m:
            raise SystemExit("bare client: %s: %s" % (method, m["error"]))
        return m.get("result", {})

    def wait_event(self, session, method, timeout=30):
        with self._cv:
            if not self._cv.wait_for(lambda: (session, method) in self._events, timeout):
                raise SystemExit("bare client: no %s" % method)
            self._events.remove((session, method))

    def close(self):
        try:
            self.post("Browser.close")
            self.proc.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            self.proc.kill()
            self.proc.wait()
        os.close(self._write)


class BareClient:
    """Keeps one page open ahead; a print loads, waits for the budget and shoots."""

    def __init__(self, command, page_url):
        self.tools = Pipe(command)
        self.url = page_url
        self.page = self._open()

    def _open(self):
        t = self.tools
        context = t.call("Target.createBrowserContext")["browserContextId"]
        target = t.call("Target.createTarget", {"url": "about:blank", "browserContextId": context})["targetId"]
        session = t.call("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        t.call("Emulation.setDeviceMetricsOverride",
               {"width": WIDTH, "height": WINDOW_HEIGHT, "deviceScaleFactor": 1, "mobile": False}, session)
        t.call("Emulation.setVirtualTimePolicy", {"policy": "pause"}, session)
        return context, session

    def _load(self, session):
        t = self.tools
        nav = t.call("Page.navigate", {"url": self.url}, session)
        t.call("Emulation.setVirtualTimePolicy", {"policy": "pauseIfNetworkFetchesPending", "budget": 3000}, session)
        t.wait_event(session, "Emulation.virtualTimeBudgetExpired")
        return nav["frameId"]

    def _next_page(self):
        self.tools.post("Target.disposeBrowserContext", {"browserContextId": self.page[0]})
        self.page = self._open()

    def find_rows(self):
        """The clip the agent takes of this page, found once, untimed."""
        session = self.page[1]
        frame = self._load(session)
        world = self.tools.call("Page.createIsolatedWorld", {"frameId": frame}, session)["executionContextId"]
        answer = self.tools.call("Runtime.evaluate", {"expression": painted_bottom_script(), "contextId": world,
                                                      "returnByValue": True}, session)
        bottom = answer["result"]["value"]
        self._next_page()
        if bottom < 0 or bottom >= WINDOW_HEIGHT:
            return WINDOW_HEIGHT
        return min(WINDOW_HEIGHT, math.ceil(bottom) + WHITE_MARGIN)

    def print_once(self, rows):
        """Milliseconds from the load to the screenshot's bytes."""
        session = self.page[1]
        start = time.perf_counter()
        self._load(session)
        params = {"format": "png", "optimizeForSpeed": True}
        if rows < WINDOW_HEIGHT:
            params["clip"] = {"x": 0, "y": 0, "width": WIDTH, "height": rows, "scale": 1}
        shot = self.tools.call("Page.captureScreenshot", params, session)
        base64.b64decode(shot["data"])
        ms = (time.perf_counter() - start) * 1000
        self._next_page()
        return ms

    def close(self):
        self.tools.close()


def step_medians(lines):
    """The median of each step over the agent's log_timings lines, in order."""
    steps = {}
    for line in lines:
        text = line.split("html: pasos (ms): ", 1)[-1].replace(";", ",")
        for part in text.split(", "):
            name, _, ms = part.rpartition(" ")
            steps.setdefault(name, []).append(float(ms))
    return [(name, statistics.median(v)) for name, v in steps.items()]


def browser_command(agent_pid, profile):
    """The agent's warm browser's command line, with a profile of our own."""
    for pid in html_bench.descendants(agent_pid):
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                argv = [a.decode() for a in f.read().split(b"\0") if a]
        except OSError:
            continue
        if "--remote-debugging-pipe" in argv:
            return [("--user-data-dir=" + profile) if a.startswith("--user-data-dir=") else a for a in argv]
    raise SystemExit("html_bare: the agent's warm browser is not running")


def main():
    if not html_bench.BROWSER:
        print("html_bare: no browser found; skipped")
        return
    cpus = pin()
    with tempfile.TemporaryDirectory() as root:
        emulator = Emulator(os.path.join(root, "printer"))
        markup = html_bench.receipt(html_bench.qr_image(root))
        params = {"printer": emulator.target, "html": markup, "widthDots": WIDTH}
        page = os.path.join(root, "receipt.html")
        with open(page, "w") as f:
            f.write(page_for(markup))
        agent = Agent(os.path.join(root, "agent"))
        agent.write_exe_file("config.json", json.dumps({"browser_path": html_bench.BROWSER,
                                                        "html_browser_idle_seconds": 300,
                                                        "log_timings": True}))
        agent.start()
        bare = None
        try:
            for _ in range(3):  # the warm browser starts; the disk cache warms
                asyncio.run(html_bench.one_request(agent.port, params))
            command = browser_command(agent.proc.pid, os.path.join(root, "bare-profile"))
            bare = BareClient(command, "file://" + page)
            rows = bare.find_rows()
            for _ in range(3):
                bare.print_once(rows)
            agent_ms, bare_ms = [], []
            for _ in range(ROUNDS):
                time.sleep(PAUSE)
                agent_ms.append(asyncio.run(html_bench.one_request(agent.port, params)))
                time.sleep(PAUSE)
                bare_ms.append(bare.print_once(rows))
            steps = step_medians([l for l in agent.log_lines() if "html: pasos (ms): " in l][-ROUNDS:])
        finally:
            if bare is not None:
                bare.close()
            browser = html_bench.descendants(agent.proc.pid)
            agent.stop()
            html_bench.wait_gone(browser)
            emulator.stop()
    a, b = statistics.median(agent_ms), statistics.median(bare_ms)
    print("html_bare: typical receipt at %d dots (%d rows taken), %d rounds %g s apart, alternating, "
          "processors %s" % (WIDTH, rows, ROUNDS, PAUSE, ",".join(map(str, cpus))))
    print("  agent, request to printed reply: median %6.1f ms  p99 %6.1f ms" % (a, html_bench.p99(agent_ms)))
    print("  bare DevTools client, load to screenshot: median %6.1f ms  p99 %6.1f ms" % (b, html_bench.p99(bare_ms)))
    print("  the agent's steps (log_timings), median ms: " + ", ".join("%s %.1f" % s for s in steps))
    print("  ratio %.2fx (target %.2fx: %s)" % (a / b, TARGET, "met" if a / b <= TARGET else "not met"))


if __name__ == "__main__":
    main()
