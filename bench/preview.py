#!/usr/bin/python3
"""Previews through the real agent: a typical 60-line ticket with a QR code and
a logo, and an HTML receipt, each previewed again and again on one connection.

Prints the time from a `preview` request to its reply (the agent's time, on
loopback), median and p90 of 30, and for the HTML receipt the same against its
warm print (`html` to a printer emulator) measured in the same run.

Targets: the ticket preview under 20 ms; the HTML preview under 1.2x its warm
print. Exits non-zero when either is missed. Run through scripts/run-benchmarks
(inside a network namespace of its own)."""
import asyncio
import base64
import importlib.util
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from agent import Agent  # noqa: E402
from printers import Emulator  # noqa: E402
from test_printing import png_rgba  # noqa: E402
from wsclient import call, connect  # noqa: E402

# The HTML benchmark's receipt, loaded under a name of its own (its file name
# is the standard library's html module's).
_spec = importlib.util.spec_from_file_location("html_bench", os.path.join(os.path.dirname(__file__), "html.py"))
html_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(html_bench)

ROUNDS = 30
TICKET_TARGET_MS = 20.0
HTML_TARGET = 1.2
BROWSER = shutil.which("chromium") or ""


def ticket(printer):
    logo = png_rgba(384, 96, lambda x, y: (0, 0, 0, 255) if (x // 12 + y // 12) % 3 == 0 else (255, 255, 255, 255))
    lines = [{"t": "image", "data": base64.b64encode(logo).decode(), "align": "center"},
             {"t": "text", "text": "Cafetería Corvane", "align": "center", "bold": True, "size": 2}]
    for i in range(1, 57):
        lines.append({"t": "cols", "left": "%d x Café con leche" % (i % 4 + 1), "right": "%d,%02d €" % (i % 9, i)})
    lines += [{"t": "text", "text": "TOTAL 182,40 €", "align": "right", "bold": True},
              {"t": "qr", "data": "https://corvane.example/ticket/0042", "n": 6, "align": "center"}]
    return {"printer": printer, "lines": lines, "cut": True}


async def timed(ws, method, params):
    samples = []
    for n in range(ROUNDS + 3):
        start = time.perf_counter()
        answer = await call(ws, method, params, id=n + 1, timeout=60)
        if "error" in answer:
            raise SystemExit("preview: %s answered %s" % (method, answer["error"]))
        if n >= 3:  # the first ones open the font and warm the browser
            samples.append((time.perf_counter() - start) * 1000)
    return samples


def summary(samples):
    s = sorted(samples)
    return statistics.median(s), s[int(0.9 * len(s))]


async def measure(agent, emulator, html):
    ws, _ = await connect(agent.port, origin="http://localhost")
    ticket_ms = await timed(ws, "preview", {"call": "ticket", "params": ticket(emulator.target)})
    html_ms = print_ms = None
    if html:
        params = {"printer": emulator.target, "html": html, "widthDots": 576}
        print_ms = await timed(ws, "html", params)
        html_ms = await timed(ws, "preview", {"call": "html", "params": params})
    await ws.close()
    return ticket_ms, html_ms, print_ms


def main():
    with tempfile.TemporaryDirectory() as root:
        emulator = Emulator(os.path.join(root, "printer"), fixed=True)
        agent = Agent(os.path.join(root, "agent"))
        html = ""
        if BROWSER:
            agent.write_exe_file("config.json", '{"browser_path": "%s", "html_browser_idle_seconds": 60}' % BROWSER)
            html = html_bench.receipt(html_bench.qr_image(root))
        try:
            agent.start()
            ticket_ms, html_ms, print_ms = asyncio.run(measure(agent, emulator, html))
        finally:
            agent.kill()
            emulator.stop()
    missed = False
    med, p90 = summary(ticket_ms)
    print("ticket preview (60 lines, QR code, logo): median %.1f ms, p90 %.1f ms over %d (target under %.0f ms)"
          % (med, p90, ROUNDS, TICKET_TARGET_MS))
    missed |= med > TICKET_TARGET_MS
    if html_ms:
        med_p, p90_p = summary(html_ms)
        med_w, p90_w = summary(print_ms)
        print("HTML receipt, warm: preview median %.1f ms (p90 %.1f), print median %.1f ms (p90 %.1f): %.2fx "
              "(target under %.1fx)" % (med_p, p90_p, med_w, p90_w, med_p / med_w, HTML_TARGET))
        missed |= med_p / med_w > HTML_TARGET
    else:
        print("HTML receipt: no chromium, not measured")
    if missed:
        sys.exit(1)


if __name__ == "__main__":
    main()
