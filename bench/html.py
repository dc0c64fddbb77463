#!/usr/bin/python3
"""HTML print benchmark through the real agent: the time from an `html` request
on a WebSocket to its reply (render, queue, delivery to a printer emulator), next
to the time the browser alone takes for the same screenshot with the very same
arguments, run alternately in the same run. Run through scripts/run-benchmarks
(inside a network namespace of its own, so ports 8765..8769 are free)."""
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

RUNS = 16
PAUSE = 0.5  # between runs, so that one browser's exit does not overlap the next start
BROWSER = shutil.which("chromium") or shutil.which("google-chrome") or ""

# The browser is run through this wrapper, which keeps a copy of the page and the
# arguments it was given in RECORD (the agent's runs: the default), then becomes
# the browser. Both sides go through it, so its own cost cancels out.
WRAPPER = """#!/bin/sh
record="${RECORD:-%(dir)s}"
printf '%%s\\n' "$@" > "$record/args"
for a in "$@"; do case "$a" in file://*) cp "${a#file:///}" "$record/page.html" ;; esac; done
exec '%(browser)s' "$@"
"""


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


def browser_alone(root, i):
    """The recorded command line again, with a fresh profile and screenshot path
    and a copy of the page; returns milliseconds."""
    with open(os.path.join(root, "args")) as f:
        args = f.read().splitlines()
    own = os.path.join(root, "alone-%d" % i)
    os.makedirs(own)
    page = os.path.join(own, "receipt.html")
    shutil.copy(os.path.join(root, "page.html"), page)
    for k, a in enumerate(args):
        if a.startswith("--user-data-dir="):
            args[k] = "--user-data-dir=" + os.path.join(own, "profile")
        elif a.startswith("--screenshot="):
            args[k] = "--screenshot=" + os.path.join(own, "shot.png")
        elif a.startswith("file://"):
            args[k] = "file:///" + page  # the same characters as the agent's own URLs
    start = time.perf_counter()
    subprocess.run([os.path.join(root, "browser")] + args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL, env=dict(os.environ, RECORD=own))
    ms = (time.perf_counter() - start) * 1000
    shutil.rmtree(own)
    return ms


async def request_once(port, params):
    ws, _ = await connect(port)
    start = time.perf_counter()
    msg = await call(ws, "html", params, timeout=60)
    ms = (time.perf_counter() - start) * 1000
    await ws.close()
    if msg.get("result", {}).get("state") != "printed":
        raise SystemExit("html: unexpected reply %r" % msg)
    return ms


def main():
    if not BROWSER:
        print("html: no browser found; skipped")
        return
    with tempfile.TemporaryDirectory() as root:
        emulator = Emulator(os.path.join(root, "printer"))
        wrapper = os.path.join(root, "browser")
        with open(wrapper, "w") as f:
            f.write(WRAPPER % {"dir": root, "browser": BROWSER})
        os.chmod(wrapper, 0o755)
        agent = Agent(os.path.join(root, "agent"))
        agent.write_exe_file("config.json", '{"browser_path": "%s"}' % wrapper)
        agent.start()
        params = {"printer": emulator.target, "html": receipt(qr_image(root)),
                  "widthDots": 576}
        alone, requests = [], []
        try:
            for i in range(RUNS + 1):
                if i % 2 == 0:
                    r = asyncio.run(request_once(agent.port, params))
                    time.sleep(PAUSE)
                    a = browser_alone(root, i)
                else:
                    # The browser alone repeats the previous request's command line.
                    a = browser_alone(root, i)
                    time.sleep(PAUSE)
                    r = asyncio.run(request_once(agent.port, params))
                time.sleep(PAUSE)
                if i == 0:
                    continue  # the first round warms the disk cache
                alone.append(a)
                requests.append(r)
        finally:
            agent.stop()
            emulator.stop()
    ma, mr = statistics.median(alone), statistics.median(requests)
    paired = statistics.median(r - a for r, a in zip(requests, alone))
    print("html: typical receipt at 576 dots, %d runs each, medians" % RUNS)
    print("  browser alone, same arguments:   %8.1f ms" % ma)
    print("  html request to reply (printed): %8.1f ms" % mr)
    print("  added by the agent:              %8.1f ms (%+.1f%%)" % (mr - ma, (mr - ma) / ma * 100))
    print("  median of the paired differences: %6.1f ms (%+.1f%%)" % (paired, paired / ma * 100))


if __name__ == "__main__":
    main()
