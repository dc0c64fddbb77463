#!/usr/bin/python3
"""HTML print benchmark through the real agent: the time from an `html` request
on a WebSocket to its printed reply, with a browser run per job (one-shot,
html_browser_idle_seconds 0) and with the warm browser kept between jobs; 30
jobs in a row (one right after the other, and 1 s apart as at a till) and 4
connections at once, median and p99, and the resident
memory of the warm browser's processes. Run through scripts/run-benchmarks
(inside a network namespace of its own, so ports 8765..8769 are free).
`html.py warm` measures the warm browser alone."""
import asyncio
import base64
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from agent import Agent  # noqa: E402
from printers import Emulator  # noqa: E402
from wsclient import call, connect  # noqa: E402

IN_A_ROW = 30
PAUSE = 1.0  # seconds between the jobs of the second row
AT_ONCE = 4
BROWSER = shutil.which("chromium") or shutil.which("google-chrome") or ""


def receipt(qr):
    rows = "".join('<tr><td>%d</td><td>%s</td><td style="text-align:right">%d,50 €</td></tr>' % (i % 3 + 1, item, 2 + i)
                   for i, item in enumerate(["Café con leche", "Tostada", "Zumo de naranja", "Croissant",
                                             "Agua 50 cl", "Bocadillo jamón", "Tarta de queso", "Infusión"]))
    return ('<div style="font:13px sans-serif"><h2 style="text-align:center;margin:4px">Cafetería Corvane</h2>'
            '<p style="text-align:center;margin:0">C/ Mayor 1 · 28001 Madrid<br>NIF B12345678</p><hr>'
            '<table style="width:100%">' + rows + '</table><hr>'
            '<p style="font-size:18px;text-align:right;margin:4px"><b>TOTAL 44,00 €</b></p>' + qr +
            '<p style="text-align:center">Gracias por su visita</p></div>')


def qr_image(root):
    path = os.path.join(root, "qr.png")
    if shutil.which("qrencode") is None:
        return ""
    subprocess.run(["qrencode", "-l", "M", "-m", "2", "-s", "1", "-o", path,
                    "https://corvane.example/r/000123"], check=True)
    with open(path, "rb") as f:
        data = base64.b64encode(f.read()).decode()
    return ('<img style="display:block;margin:8px auto;width:120px;image-rendering:pixelated" '
            'src="data:image/png;base64,%s">' % data)


def p99(samples):
    s = sorted(samples)
    return s[min(len(s) - 1, int(0.99 * len(s)))]


async def one_request(port, params):
    ws, _ = await connect(port)
    start = time.perf_counter()
    msg = await call(ws, "html", params, timeout=60)
    ms = (time.perf_counter() - start) * 1000
    await ws.close()
    if msg.get("result", {}).get("state") != "printed":
        raise SystemExit("html: unexpected reply %r" % msg)
    return ms


async def at_once(port, params, n):
    return await asyncio.gather(*(one_request(port, params) for _ in range(n)))


def descendants(pid):
    """The process ids started by pid, directly or not."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(ppid, []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for c in children.get(todo.pop(), []):
            found.append(c)
            todo.append(c)
    return found


def resident_mib(pids):
    """Proportional set size of pids together (shared pages counted once)."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/smaps_rollup" % pid) as f:
                total += sum(int(l.split()[1]) for l in f if l.startswith("Pss:"))
        except OSError:
            pass
    return total / 1024


def wait_gone(pids, timeout=10):
    """Waits until none of pids runs: the browser's helpers outlive the agent by
    a moment and still write into its profile folder."""
    deadline = time.monotonic() + timeout
    while any(os.path.exists("/proc/%d" % p) for p in pids) and time.monotonic() < deadline:
        time.sleep(0.05)


def run(root, name, idle_seconds, params, emulator):
    agent = Agent(os.path.join(root, name))
    agent.write_exe_file("config.json", '{"browser_path": "%s", "html_browser_idle_seconds": %d}'
                         % (BROWSER, idle_seconds))
    agent.start()
    try:
        asyncio.run(one_request(agent.port, params))  # starts the warm browser, warms the disk cache
        row = [asyncio.run(one_request(agent.port, params)) for _ in range(IN_A_ROW)]
        # A till prints a receipt per sale, with a pause between them.
        spaced = []
        for _ in range(IN_A_ROW):
            time.sleep(PAUSE)
            spaced.append(asyncio.run(one_request(agent.port, params)))
        together = []
        for _ in range(max(1, IN_A_ROW // AT_ONCE)):
            together += asyncio.run(at_once(agent.port, params, AT_ONCE))
        memory = resident_mib(descendants(agent.proc.pid)) if idle_seconds else 0
    finally:
        browser = descendants(agent.proc.pid)
        agent.stop()
        wait_gone(browser)
    return row, spaced, together, memory


def main():
    if not BROWSER:
        print("html: no browser found; skipped")
        return
    with tempfile.TemporaryDirectory() as root:
        emulator = Emulator(os.path.join(root, "printer"))
        params = {"printer": emulator.target, "html": receipt(qr_image(root)), "widthDots": 576}
        modes = [("one-shot", 0), ("warm", 300)]
        if sys.argv[1:] == ["warm"]:
            modes = modes[1:]
        try:
            results = [(name, run(root, name, idle, params, emulator)) for name, idle in modes]
        finally:
            emulator.stop()
    print("html: typical receipt at 576 dots, request to printed reply")
    for name, (row, spaced, together, memory) in results:
        print("  %-8s %d in a row: median %7.1f ms  p99 %7.1f ms" % (name, len(row), statistics.median(row), p99(row)))
        print("  %-8s %d in a row, %g s apart: median %7.1f ms  p99 %7.1f ms"
              % (name, len(spaced), PAUSE, statistics.median(spaced), p99(spaced)))
        print("  %-8s %d at once:   median %7.1f ms  p99 %7.1f ms"
              % (name, AT_ONCE, statistics.median(together), p99(together)))
    print("  warm browser resident memory (PSS of its processes): %.0f MiB" % results[-1][1][3])


if __name__ == "__main__":
    main()
