#!/usr/bin/python3
"""A printer on a serial line: the printer emulator on a pseudo-terminal that
reads no faster than a 115200-baud line (ten bits a byte), with the agent
sending to it with XON/XOFF.

Prints, for a 60-line ticket (text lines, columns, a QR code and a cut):
the time from the request to the last byte at the printer, against the line's
own time for those bytes (bytes x 10 / baud), median of several rounds; and the
time printers.status takes to answer over the line, median and maximum.

Targets: the ticket within 1.25x its line time; status within 50 ms. Exits
non-zero when either is missed. Run through scripts/run-benchmarks."""
import asyncio
import json
import os
import statistics
import sys
import tempfile
import time

import websockets

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from agent import Agent  # noqa: E402
from printers import Emulator  # noqa: E402

BAUD = 115200
ROUNDS = 7
STATUS_CALLS = 40
TICKET_TARGET = 1.25
STATUS_TARGET_MS = 50.0


def ticket_lines():
    lines = [{"t": "text", "text": "Cafetería Corvane", "align": "center", "bold": True, "size": 2}]
    for i in range(1, 57):
        lines.append({"t": "cols", "left": "%2d x Café con leche grande" % (i % 4 + 1),
                      "right": "%d,%02d €" % (i % 9 + 1, i * 7 % 100)})
    lines.append({"t": "text", "text": "Total 182,40 €", "align": "right", "bold": True})
    lines.append({"t": "qr", "data": "https://corvane.example/ticket/20270104-0042", "n": 6})
    lines.append({"t": "text", "text": "Gracias por su visita", "align": "center"})
    return lines


async def call(ws, n, method, params):
    await ws.send(json.dumps({"id": n, "call": method, "params": params}))
    while True:
        msg = json.loads(await asyncio.wait_for(ws.recv(), 60))
        if msg.get("id") == n:
            if "error" in msg:
                raise SystemExit("serial_line: %s answered %s" % (method, msg["error"]))
            return msg["result"]


async def line_idle(printer, quiet=0.3):
    """Waits until nothing has reached the printer for quiet seconds; returns
    when the last byte did."""
    seen = None
    while True:
        changed = os.stat(printer.record_path).st_mtime if os.path.exists(printer.record_path) else None
        if changed is not None and changed == seen and time.time() - changed > quiet:
            return changed
        seen = changed
        await asyncio.sleep(0.05)


async def measure(agent, printer):
    ws = await websockets.connect("ws://127.0.0.1:%d/" % agent.port, compression=None, max_size=None,
                                  ping_interval=None, origin="http://localhost")
    await asyncio.wait_for(ws.recv(), 10)  # the challenge
    ratios, sizes = [], []
    for r in range(ROUNDS):
        before = len(printer.received())
        start = time.time()  # the record file's clock
        summary = await call(ws, 1000 + r, "ticket",
                             {"printer": printer.target, "lines": ticket_lines(), "cut": True})
        if summary["state"] != "printed":
            raise SystemExit("serial_line: the ticket was not printed: %s" % summary)
        # The agent is done once the system holds the bytes; the line is
        # done when the printer has read the last of them, which the record
        # file's time of change tells.
        last = await line_idle(printer)
        sizes.append(len(printer.received()) - before)
        ratios.append((last - start) / (sizes[-1] * 10 / BAUD))
    status_ms = []
    for n in range(STATUS_CALLS):
        start = time.monotonic()
        s = await call(ws, 2000 + n, "printers.status", {"printer": printer.target})
        status_ms.append((time.monotonic() - start) * 1000)
        if s["state"] != "ok":
            raise SystemExit("serial_line: status says %s" % s)
    await ws.close()
    return ratios, sizes, status_ms


def main():
    with tempfile.TemporaryDirectory() as root:
        printer = Emulator(os.path.join(root, "printer"), fixed=True, serial=True, baud=BAUD)
        agent = Agent(os.path.join(root, "agent"))
        try:
            agent.start()
            ratios, sizes, status_ms = asyncio.run(measure(agent, printer))
        finally:
            agent.kill()
            printer.stop()
    ratio = statistics.median(ratios)
    line_ms = statistics.median(sizes) * 10 / BAUD * 1000
    print("60-line ticket over a %d-baud serial line: %d bytes, line time %.0f ms; request to last byte "
          "%.2fx the line time (median of %d; best %.2fx, worst %.2fx; target at most %.2fx)"
          % (BAUD, statistics.median(sizes), line_ms, ratio, ROUNDS, min(ratios), max(ratios), TICKET_TARGET))
    print("printers.status over the serial line: median %.1f ms, max %.1f ms over %d calls (target within %.0f ms)"
          % (statistics.median(status_ms), max(status_ms), STATUS_CALLS, STATUS_TARGET_MS))
    if ratio > TICKET_TARGET or max(status_ms) > STATUS_TARGET_MS:
        sys.exit(1)


if __name__ == "__main__":
    main()
