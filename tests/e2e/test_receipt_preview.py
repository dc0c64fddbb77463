"""Tickets printed through the real agent, read back from the printer
emulator's drawn receipts: codes scanned with zbarimg, text read with
tesseract, pictures and layout measured from the dark dots."""
import base64
import os
import shutil
import subprocess

from agent import BUILD
from printers import Emulator
from test_printing import assert_summary, one_call, png_rgba

PAPER = 576


class Page:
    """A drawn receipt's dots, read through ImageMagick as an 8-bit grey map."""

    def __init__(self, path):
        self.path = path
        pgm = subprocess.run(["convert", path, "-depth", "8", "pgm:-"], check=True,
                             capture_output=True).stdout
        fields = pgm.split(maxsplit=4)
        assert fields[0] == b"P5" and fields[3] == b"255"
        self.width, self.height = int(fields[1]), int(fields[2])
        self.grey = fields[4]

    def black(self, x, y):
        return self.grey[y * self.width + x] < 128

    def ink_rows(self):
        """Bands of rows with ink, as (top, bottom) with bottom excluded."""
        bands, start = [], None
        for y in range(self.height + 1):
            inked = y < self.height and any(self.black(x, y) for x in range(self.width))
            if inked and start is None:
                start = y
            if not inked and start is not None:
                bands.append((start, y))
                start = None
        return bands

    def ink_columns(self, top, bottom):
        xs = [x for x in range(self.width) if any(self.black(x, y) for y in range(top, bottom))]
        return xs[0], xs[-1]


def scan(path):
    out = subprocess.run(["zbarimg", "-q", "--raw", path], capture_output=True)
    return out.stdout.decode("utf-8", "replace").splitlines()


def ocr(path):
    out = subprocess.run(["tesseract", path, "stdout", "--psm", "6"], capture_output=True, check=True)
    return out.stdout.decode()


def previewed(tmp_path):
    return Emulator(str(tmp_path / "drawn"), preview=True)


def keep(printer, name):
    """Keeps the drawn receipts in the build folder, to be looked at."""
    if os.path.isdir(printer.preview_path):
        shutil.copytree(printer.preview_path, os.path.join(BUILD, "test-artefacts", "e2e-receipts", name),
                        dirs_exist_ok=True)


def checker(x, y):
    """A 48 x 40 picture of 8-dot squares, with a solid first column."""
    return x == 0 or (x // 8 + y // 8) % 2 == 0


def test_a_ticket_reads_back_from_its_drawing(agent, tmp_path):
    printer = previewed(tmp_path)
    try:
        picture = png_rgba(48, 40, lambda x, y: (0, 0, 0, 255) if checker(x, y) else (255, 255, 255, 255))
        lines = [
            {"t": "text", "text": "Mesa 12", "align": "center", "bold": True, "size": 2},
            {"t": "text", "text": "Cafe con leche"},
            {"t": "cols", "left": "Tostada", "right": "2,40"},
            {"t": "qr", "data": "https://corvane.example/pedido/77", "n": 5, "align": "center"},
            {"t": "barcode", "data": "PED-0077"},
            {"t": "image", "data": base64.b64encode(picture).decode(), "align": "right"},
        ]
        agent.start()
        answer = one_call(agent, "ticket", {"printer": printer.target, "lines": lines, "cut": True})
        assert_summary(answer, printer.key, "Corvane ticket")
        [path] = printer.wait_receipts(1)
        assert printer.preview_notes() == []

        codes = scan(path)
        assert "https://corvane.example/pedido/77" in codes
        assert "PED-0077" in codes
        assert "Cafe con leche" in ocr(path)

        page = Page(path)
        assert page.width == PAPER
        bands = page.ink_rows()
        title, plain, columns = bands[0], bands[1], bands[2]
        # The title: double height, centred.
        assert title[1] - title[0] >= 2 * (plain[1] - plain[0]) - 10
        left, right = page.ink_columns(*title)
        assert abs((left + right) / 2 - PAPER / 2) <= 8
        # The columns: from one edge to the other.
        left, right = page.ink_columns(*columns)
        assert left < 4 and right > PAPER - 4
        # The picture, last on the receipt, dot for dot against the right edge.
        top = next(t for t, b in reversed(bands) if b - t == 40)
        wrong = [(x, y) for y in range(40) for x in range(PAPER - 48, PAPER)
                 if page.black(x, top + y) != checker(x - (PAPER - 48), y)]
        assert wrong == []
    finally:
        printer.stop()
        keep(printer, "ticket")


def test_copies_are_drawn_as_separate_receipts_and_odd_bytes_are_noted(agent, tmp_path):
    printer = previewed(tmp_path)
    try:
        agent.start()
        answer = one_call(agent, "ticket", {"printer": printer.target, "copies": 2, "cut": True,
                                           "lines": [{"t": "text", "text": "Copia"}]})
        assert_summary(answer, printer.key, "Corvane ticket")
        assert len(printer.wait_receipts(2)) == 2

        # Bytes no printer command starts: still printed, recorded whole, and
        # drawn with a marker that the notes list.
        odd = bytes.fromhex("1B40 1B7E 41 0A")
        before = len(printer.received())
        answer = one_call(agent, "print", {"printer": printer.target, "data": [{"format": "hex",
                                                                                "data": odd.hex()}]})
        assert_summary(answer, printer.key, "Corvane ticket")
        assert printer.wait_received(before + len(odd))[before:] == odd
        printer.wait_receipts(3)
        assert printer.preview_notes() == ["comando desconocido: 1B 7E"]
    finally:
        printer.stop()
        keep(printer, "copies-and-odd-bytes")
