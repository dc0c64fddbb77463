"""Previews through the real agent: what a print would put on paper, as a
PNG, with nothing queued and nothing sent. Against corvane.exe under wine the
printer emulator is still the Linux build, so a preview matching its drawing
is the Windows drawing matching the Linux one dot for dot."""
import base64
import os

import pytest

from agent import BUILD
from printers import Emulator
from test_printing import png_rgba
from test_receipt_preview import Page, checker, keep, ocr, scan
from wsclient import call, connect, run

PAPER = 576

TICKET = {
    "lines": [
        {"t": "text", "text": "Cafetería Ñandú", "align": "center", "bold": True, "size": 2},
        {"t": "text", "text": "Café con leche 2,50 €", "size": 2},
        {"t": "cols", "left": "Tostada", "right": "1,80"},
        {"t": "qr", "data": "https://corvane.example/pedido/77", "n": 5, "align": "center"},
        {"t": "barcode", "data": "PED-0077"},
        {"t": "image", "data": base64.b64encode(png_rgba(
            48, 40, lambda x, y: (0, 0, 0, 255) if checker(x, y) else (255, 255, 255, 255))).decode(),
         "align": "right"},
    ],
    "cut": True,
}


def artefact(name, png):
    folder = os.path.join(BUILD, "test-artefacts", "e2e-previews")
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, name + ".png")
    with open(path, "wb") as f:
        f.write(png)
    return path


def previews(agent, requests):
    """The replies to each (method, params), and the job events seen meanwhile."""
    async def scenario():
        ws, _ = await connect(agent.port, origin="http://localhost")
        replies = [await call(ws, m, p, id=n + 1, timeout=30) for n, (m, p) in enumerate(requests)]
        jobs = (await call(ws, "queue.list", id=99))["result"]
        await ws.close()
        return replies, jobs
    return run(scenario())


@pytest.mark.windows
def test_a_ticket_preview_reads_back_and_nothing_prints(agent, emulator):
    agent.start()
    [answer], jobs = previews(agent, [("preview", {"call": "ticket",
                                                   "params": {"printer": emulator.target, **TICKET}})])
    result = answer["result"]
    assert list(result) == ["png", "width", "height", "widthDots", "notes"]
    assert (result["width"], result["widthDots"], result["notes"]) == (PAPER, PAPER, [])
    path = artefact("ticket", base64.b64decode(result["png"]))
    page = Page(path)
    assert (page.width, page.height) == (result["width"], result["height"])

    codes = scan(path)
    assert "https://corvane.example/pedido/77" in codes and "PED-0077" in codes
    assert "Café con leche 2,50 €" in ocr(path)
    # The picture, dot for dot against the right edge, above the cut.
    bands = page.ink_rows()
    top = next(t for t, b in reversed(bands) if b - t == 40)
    assert [(x, y) for y in range(40) for x in range(PAPER - 48, PAPER)
            if page.black(x, top + y) != checker(x - (PAPER - 48), y)] == []
    # The cut: a dashed line across the paper, last.
    cut = bands[-1]
    assert cut[1] - cut[0] == 2
    assert [page.black(x, cut[0]) for x in range(0, 32)] == [True] * 8 + [False] * 8 + [True] * 8 + [False] * 8

    assert jobs == [] and emulator.received() == b"" and emulator.queries() == []


@pytest.mark.windows
def test_a_preview_is_the_drawing_of_the_bytes_the_same_print_sends(agent, tmp_path):
    printer = Emulator(str(tmp_path / "drawn"), preview=True)
    try:
        agent.start()
        request = {"printer": printer.target, "copies": 2, **TICKET}
        replies, _ = previews(agent, [("preview", {"call": "ticket", "params": request}), ("ticket", request)])
        preview = Page(artefact("same-as-printed", base64.b64decode(replies[0]["result"]["png"])))
        drawn = [Page(p) for p in printer.wait_receipts(2)]
        # Each copy as the printer draws it, then the cut's band, one under the other.
        y = 0
        for receipt in drawn:
            assert receipt.width == preview.width
            for row in range(receipt.height):
                assert preview.grey[(y + row) * PAPER:(y + row + 1) * PAPER] == \
                    receipt.grey[row * PAPER:(row + 1) * PAPER], "row %d" % (y + row)
            y += receipt.height + 24
        assert y == preview.height
    finally:
        printer.stop()
        keep(printer, "same-as-preview")


@pytest.mark.windows
def test_every_printing_call_previews_and_their_errors_are_their_own(agent):
    agent.start()
    replies, jobs = previews(agent, [
        ("preview", {"call": "print", "params": {"data": [{"data": "Hola\n"}], "copies": 3}}),
        ("preview", {"call": "openDrawer"}),
        ("preview", {"call": "print", "params": {"data": [{"format": "hex", "data": "1B7E41"}]}}),
        ("preview", {"call": "ticket", "params": {"lines": [{"t": "text", "text": "x"}], "widthDots": 384}}),
        ("preview", {"call": "print", "params": {"data": [{"format": "hex", "data": "zz"}]}}),
        ("print", {"data": [{"format": "hex", "data": "zz"}]}),
        ("preview", {"call": "queue.list"}),
        ("preview", {"call": 5}),
    ])
    text, drawer, odd, narrow, bad, bad_print, unknown, wrong_type = replies
    assert text["result"]["height"] > 0 and text["result"]["notes"] == []
    assert ocr(artefact("copies", base64.b64decode(text["result"]["png"]))).count("Hola") == 3
    assert drawer["result"]["notes"] == []
    assert odd["result"]["notes"] == ["comando desconocido: 1B 7E"]
    assert (narrow["result"]["width"], narrow["result"]["widthDots"]) == (384, 384)
    assert bad["error"] == bad_print["error"] and bad["error"]
    assert unknown["error"] == \
        'preview: call desconocido: "queue.list" (se admiten ticket, print, html y openDrawer)'
    assert wrong_type["error"]
    assert jobs == []
