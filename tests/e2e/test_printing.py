"""Printing through the real agent: what a page sends is what the printer receives."""
import base64
import os
import struct
import zlib

import pytest

from wsclient import call, connect, reply, run

INIT = bytes.fromhex("1B40 1B7413")
RESET = bytes.fromhex("1D2100 1B4500 1B2D00 1B6100")


def one_call(agent, method, params):
    async def scenario():
        ws, _ = await connect(agent.port, origin="http://localhost")
        answer = await call(ws, method, params, timeout=15)
        await ws.close()
        return answer
    return run(scenario())


def assert_summary(answer, printer, name, state="printed", attempts=1):
    summary = answer["result"]
    assert list(summary) == ["id", "state", "attempts", "error", "printer", "name", "created"]
    assert (summary["state"], summary["attempts"], summary["error"]) == (state, attempts, "")
    assert (summary["printer"], summary["name"]) == (printer, name)
    return summary


@pytest.mark.windows
def test_every_byte_value_passes_a_cups_queue_unchanged(agent, cupsd, emulator):
    cupsd.queue("Caja", "socket://127.0.0.1:%d" % emulator.port)
    agent.start()
    every = bytes(range(256))
    answer = one_call(agent, "print", {"printer": "Caja", "data": [{"format": "hex", "data": every.hex()}]})
    assert_summary(answer, "win:caja", "Corvane ticket")
    assert emulator.wait_received(256) == every


@pytest.mark.windows
def test_print_pieces_with_copies_to_a_network_printer(agent, emulator):
    agent.start()
    pieces = [
        {"type": "raw", "format": "HEX", "data": "1b 40 0A"},
        {"format": "base64", "data": base64.b64encode(b"\x00\xff\x10\x05").decode()},
        {"data": "Año\n€"},
    ]
    answer = one_call(agent, "print", {"printer": emulator.target, "data": pieces, "copies": 2,
                                      "job": "recibo 7"})
    assert_summary(answer, emulator.key, "recibo 7")
    once = bytes.fromhex("1B400A 00FF1005 41A46F0AD5")
    assert emulator.wait_received(2 * len(once)) == once * 2


@pytest.mark.windows
def test_a_printer_that_closes_as_it_accepts_keeps_the_job_queued(agent, emulator_factory):
    printer = emulator_factory(mode="refuse")
    agent.start()
    answer = one_call(agent, "print", {"printer": printer.target, "data": [{"data": "TICKET-1\n"}]})
    summary = answer["result"]
    assert (summary["state"], summary["attempts"], summary["printer"]) == ("queued", 1, printer.key)
    # Which of the two depends on whether its close reached the agent before the job went.
    assert summary["error"] in ("la impresora cerró la conexión sin recibir el trabajo",
                                "la impresora cortó la conexión sin recibir todo el trabajo")
    assert printer.received() == b""


@pytest.mark.windows
def test_open_drawer_without_params_goes_to_the_default_destination(agent, cupsd, emulator):
    other = cupsd.file_queue("Otra")
    cupsd.queue("Caja", "socket://127.0.0.1:%d" % emulator.port)
    cupsd.default("Caja")
    agent.start()

    async def scenario():
        ws, _ = await connect(agent.port)
        # No params at all, then params that are no object: both pulse the default.
        await ws.send('{"id":1,"call":"openDrawer"}')
        await ws.send('{"id":2,"call":"openDrawer","params":[1,2]}')
        replies = [(await reply(ws, 15))[1] for _ in range(2)]
        await ws.close()
        return replies
    replies = run(scenario())
    assert [r["id"] for r in replies] == [1, 2]
    for r in replies:
        assert_summary(r, "win:", "drawer")
    pulse = bytes.fromhex("1B40 1B7413 1B700019FA")
    assert len(pulse) == 10
    assert emulator.wait_received(20) == pulse * 2
    assert not os.path.exists(other)


# -- the ticket -----------------------------------------------------------------

def png_rgba(width, height, pixel):
    """An 8-bit RGBA PNG; pixel(x, y) gives (r, g, b, a)."""
    rows = b"".join(b"\x00" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + \
        chunk(b"IEND", b"")


# Opaque black and a dark grey print; white, a light grey and anything fully
# transparent do not (grey level below 160 is black).
SHADES = [(0, 0, 0, 255), (255, 255, 255, 255), (150, 150, 150, 255), (170, 170, 170, 255),
          (0, 0, 0, 0)]
PRINTS = [True, False, True, False, False]


def picture_pixel(x, y):
    return SHADES[(x + 2 * y) % 5]


def raster(width, height, black):
    """GS v 0 bands of at most 128 rows, eight dots a byte, the first in bit 7."""
    row_bytes = (width + 7) // 8
    out = b""
    for top in range(0, height, 128):
        rows = min(128, height - top)
        out += bytes([0x1D, 0x76, 0x30, 0x00, row_bytes & 255, row_bytes >> 8, rows & 255, rows >> 8])
        for y in range(top, top + rows):
            bits = [black(x, y) for x in range(width)] + [False] * (row_bytes * 8 - width)
            out += bytes(sum(128 >> i for i in range(8) if bits[8 * b + i]) for b in range(row_bytes))
    return out


@pytest.mark.windows
@pytest.mark.parametrize("via", ["network", "spooler"])
def test_ticket_reaches_the_printer_as_built(agent, emulator, request, via):
    width, height = 10, 130  # two bands: 128 rows and 2
    picture = png_rgba(width, height, picture_pixel)
    qr = "https://x.example/1"
    lines = [
        {"t": "text", "text": "Hola\nAño", "align": "center", "bold": True, "size": 2},
        {"t": "cols", "left": "Café", "right": "1,80 €"},
        {"t": "line", "char": "="},
        {"t": "qr", "data": qr, "n": 4},
        {"t": "barcode", "data": "12345"},
        {"t": "image", "data": "data:image/png;base64," + base64.b64encode(picture).decode(),
         "align": "right"},
        {"t": "image", "data": "not base64!"},
        {"t": "feed", "n": 2},
        {"t": "drawer"},
        {"t": "cut"},
    ]
    printer, key = emulator.target, emulator.key
    if via == "spooler":
        # A queue of the private cupsd whose device is the emulator (wine's
        # spooler lists the queues of CUPS_SERVER's server).
        request.getfixturevalue("cupsd").queue("Caja", "socket://127.0.0.1:%d" % emulator.port)
        printer, key = "Caja", "win:caja"
    agent.start()
    answer = one_call(agent, "ticket", {"printer": printer, "width": 16, "widthDots": 64,
                                       "lines": lines, "openDrawer": True, "cut": True})
    assert_summary(answer, key, "Corvane ticket")

    h = bytes.fromhex
    stored = len(qr) + 3
    expected = b"".join([
        INIT,
        # text: centred, bold, double size; each line ends in LF; cp858 ñ is A4
        h("1B6101 1D2111 1B4501 1B2D00"), b"Hola\n", b"A\xa4o\n", RESET,
        # cols at 16 characters: 4 + 6 spaces + 6; é is 82, € is D5
        h("1B6100 1D2100 1B4500 1B2D00"), b"Caf\x82" + b" " * 6 + b"1,80 \xd5\n", RESET,
        # line: 16 rule characters
        h("1B6100"), b"=" * 16 + b"\n",
        # qr: empty align gives left then centre; module size 4
        h("1B6100 1B6101"),
        h("1D286B 0400 314132 00"), h("1D286B 0300 3143 04"), h("1D286B 0300 3145 31"),
        h("1D286B") + bytes([stored & 255, stored >> 8]) + h("315030") + qr.encode(),
        h("1D286B 0300 315130"), RESET,
        # barcode: CODE128 code set B, HRI below, then an empty line
        h("1B6101 1D6850 1D7702 1D4802 1D6B49 07 7B42"), b"12345", b"\n", RESET,
        # picture at its own width (10 dots is below the 64 printable)
        h("1B6102"), raster(width, height, lambda x, y: PRINTS[(x + 2 * y) % 5]), RESET,
        # the undecodable picture adds nothing; feed 2, drawer, cut
        h("1B6402"), h("1B700019FA"), h("1D564203"),
        # the ticket's own drawer pulse, then feed 3 and cut
        h("1B700019FA 1B6403 1D564203"),
    ])
    got = emulator.wait_received(len(expected))
    assert got.hex(" ") == expected.hex(" ")
