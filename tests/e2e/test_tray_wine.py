"""The Windows tray as a person sees it: corvane.exe under wine on an X server
of the tests' own, its icon in wine's system tray, its menu opened with a
right-click and its entries clicked with the mouse (xdotool). The screenshots
stay in the build folder's test-artifacts for people to look at.

The wine server here is the module's own, on a prefix of its own: wine draws
its desktop and system tray on the display of the program that starts them,
and the suite's shared server runs its programs without one."""
import json
import os
import re
import shutil
import subprocess
import unicodedata

import pytest
from PIL import Image

from agent import BUILD, READY_TIMEOUT, WINDOWS, Agent
from desktop import Desktop
from printers import Cupsd, wait_for
from screen import bands, find_picture, screenshot, window_geometry, x
from tray_ticket import expected_test_ticket

pytestmark = [
    pytest.mark.windows,
    pytest.mark.skipif(not WINDOWS, reason="corvane.exe under wine: make test-windows"),
    pytest.mark.skipif(any(shutil.which(p) is None for p in ("Xvfb", "xdotool", "import", "tesseract")),
                       reason="Xvfb, xdotool, ImageMagick and tesseract are installed by scripts/setup-deps"),
]

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
ICON = os.path.join(ROOT, "assets", "icon", "corvane.ico")
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
# The test ticket's box, its lines as read from the screen.
TICKET_BOX = ["El ticket de prueba quedo en cola.", "Motivo: no hay impresora predeterminada",
              "Se reintentara automaticamente."]
# The menu as drawn, top to bottom: eight entries and two separators (None).
MENU = ["header", "queue", None, "Imprimir ticket de prueba", "Estado de las impresoras", "Sitios permitidos",
        "Iniciar con Windows", "Abrir carpeta de datos", None, "Salir"]


class WineScreen:
    """Xvfb and a persistent wine server on the prefix BUILD/wine-tray."""

    def __init__(self, folder):
        self.desktop = Desktop(folder, watcher=False, bus=False)
        try:
            out = subprocess.run(
                ["bash", "-c", 'eval "$("$0/scripts/wine-session" env "$1" wine-tray)"; env -0', ROOT, BUILD],
                capture_output=True, check=True, timeout=30).stdout.decode()
            names = ("WINEPREFIX", "TMPDIR", "HOME", "WINEDEBUG", "WINEDLLOVERRIDES", "WINEARCH")
            pairs = (v.split("=", 1) for v in out.split("\0") if "=" in v)
            self.wine_env = {k: v for k, v in pairs if k in names}
            booted = os.path.exists(os.path.join(self.wine_env["WINEPREFIX"], "system.reg"))
            self._session("start")
            if not booted:
                # Booting the prefix left wine's desktop running without a
                # display; it ends with the server.
                self._session("stop")
                self._session("start")
        except BaseException:
            self.desktop.stop()
            raise

    def _session(self, command):
        subprocess.run([os.path.join(ROOT, "scripts", "wine-session"), command, BUILD, "wine-tray"],
                       check=True, timeout=600, stdin=subprocess.DEVNULL)

    @property
    def env(self):
        """What every program on this screen and prefix runs with."""
        return dict(os.environ, **self.wine_env, **self.desktop.env)

    def wine(self, *args):
        return subprocess.run(["wine", *args], env=self.env, capture_output=True, text=True, timeout=120,
                              stdin=subprocess.DEVNULL)

    def stop(self):
        self._session("stop")
        self.desktop.stop()


@pytest.fixture(scope="module")
def screen(tmp_path_factory):
    s = WineScreen(tmp_path_factory.mktemp("wine-screen"))
    yield s
    s.stop()


@pytest.fixture
def agent(screen, tmp_path, monkeypatch):
    """corvane.exe installed for this prefix, drawn on this screen."""
    for name, value in screen.wine_env.items():
        monkeypatch.setenv(name, value)
    a = Agent(tmp_path / "agent")
    a.env.update(screen.desktop.env)
    yield a
    a.kill()


@pytest.fixture
def cupsd(agent):
    c = Cupsd()
    agent.env.update(c.env)
    yield c
    c.stop()


def ocr(path, geometry, lines=1):
    """The text inside geometry as tesseract reads it, enlarged four times."""
    left, top, width, height = geometry
    crop = Image.open(path).convert("L").crop((left, top, left + width, top + height))
    big = path + ".ocr.png"
    crop.resize((width * 4, height * 4), Image.LANCZOS).save(big)
    out = subprocess.run(["tesseract", big, "stdout", "--psm", "7" if lines == 1 else "6"],
                         capture_output=True, text=True, timeout=60, check=True)
    os.remove(big)
    return out.stdout.strip()


def plain(text):
    """text without accents, which tesseract's English reading drops."""
    return "".join(c for c in unicodedata.normalize("NFKD", text) if not unicodedata.combining(c))


def band_area(geometry, band):
    """The rectangle of one band of the menu, with a margin for reading it."""
    return geometry[0] + 2, band[1] - 3, geometry[2] - 4, band[2] - band[1] + 7


class Tray:
    """The agent's icon in wine's system tray and the menu it opens."""

    def __init__(self, screen, agent):
        self.screen = screen
        self.agent = agent
        self.icon = None

    def wait_icon(self, name):
        """Waits until the executable's 16x16 image shows in wine's tray;
        keeps the screenshot as name and returns its path."""
        picture = Image.open(ICON).ico.getimage((16, 16)).convert("RGBA")

        def shown():
            if self.agent.proc.poll() is not None:
                raise AssertionError("agent ended with %s" % self.agent.proc.returncode)
            wids = x(self.screen.desktop, "xdotool", "search", "--onlyvisible", "--name", "^Wine System Tray$")
            if not wids.stdout.split():
                return None
            area = window_geometry(self.screen.desktop, wids.stdout.split()[0])
            path = screenshot(self.screen.desktop, name)
            diff, at = find_picture(path, area, picture, (255, 255, 255))
            # Wine draws the file's own pixels (0 here); another picture of
            # the same size differs by tens.
            return diff < 4 and (path, at)
        path, (left, top) = wait_for(shown, timeout=READY_TIMEOUT, step=0.5, what="the icon in wine's tray")
        self.icon = (left + 8, top + 8)
        return path

    def windows(self):
        """The geometry of every visible window."""
        wids = x(self.screen.desktop, "xdotool", "search", "--onlyvisible", "--name", "").stdout.split()
        return [window_geometry(self.screen.desktop, w) for w in wids]

    def menus(self):
        """The windows large enough to be the menu, smaller than the screen."""
        wids = x(self.screen.desktop, "xdotool", "search", "--maxdepth", "0", "--name", "").stdout.split()
        _, _, width, height = window_geometry(self.screen.desktop, wids[0])
        return [g for g in self.windows() if 100 < g[2] < width and 100 < g[3] < height]

    def tooltip(self, name):
        """Rests the mouse on the icon until its tooltip shows; returns the
        tooltip's text as read from the screenshot kept as name."""
        x(self.screen.desktop, "xdotool", "mousemove", str(self.icon[0]), str(self.icon[1]))
        # A small window below the icon, apart from the tray's own.
        geometry = wait_for(lambda: [g for g in self.windows() if g[1] > self.icon[1] and 8 < g[3] < 40],
                            timeout=20, what="the icon's tooltip")[0]
        path = screenshot(self.screen.desktop, name)
        return ocr(path, geometry)

    def icon_gone(self):
        wids = x(self.screen.desktop, "xdotool", "search", "--onlyvisible", "--name", "^Wine System Tray$")
        return not wids.stdout.split()

    def open_menu(self, name):
        """Right-clicks the icon and waits for the menu; keeps its screenshot
        as name and returns (path, the menu window's geometry, its bands)."""
        x(self.screen.desktop, "xdotool", "mousemove", str(self.icon[0]), str(self.icon[1]), "click", "3")
        geometry = wait_for(self.menus, timeout=20, what="the menu's window")[0]

        def drawn():
            path = screenshot(self.screen.desktop, name)
            found = bands(path, geometry)
            return len(found) == len(MENU) and (path, found)
        path, found = wait_for(drawn, timeout=10, step=0.2, what="the menu's %d rows" % len(MENU))
        return path, geometry, found

    def open_submenu(self, label, geometry, found, name):
        """Rests the mouse on label, an entry with a submenu, until the
        submenu shows beside the menu; returns (its screenshot, geometry)."""
        _, top, bottom = found[MENU.index(label)]
        x(self.screen.desktop, "xdotool", "mousemove", str(geometry[0] + geometry[2] // 3),
          str((top + bottom) // 2))
        right = geometry[0] + geometry[2]
        sub = wait_for(lambda: [g for g in self.windows() if right - 8 <= g[0] <= right + 8 and g[3] > 8],
                       timeout=20, what="the submenu of %r" % label)[0]
        return screenshot(self.screen.desktop, name), sub

    def close_menu(self):
        """Escape closes the submenu, then the menu."""
        x(self.screen.desktop, "xdotool", "key", "Escape", "Escape")
        wait_for(lambda: not self.menus(), timeout=10, what="the menu to close")

    def choose(self, label, name):
        """Opens the menu and clicks label; returns what open_menu returned."""
        path, geometry, found = self.open_menu(name)
        _, top, bottom = found[MENU.index(label)]
        x(self.screen.desktop, "xdotool", "mousemove", str(geometry[0] + geometry[2] // 3),
          str((top + bottom) // 2), "click", "1")
        return path, geometry, found


def darkest(path, geometry, band):
    """The darkest grey level inside one band of the menu."""
    left, _, width, _ = geometry
    crop = Image.open(path).convert("L").crop((left + 2, band[1], left + width - 2, band[2] + 1))
    return min(crop.getdata())


def leftmost_ink(path, geometry, band):
    """The first column, from the menu's left edge, holding anything drawn in
    one band."""
    left, _, width, _ = geometry
    crop = Image.open(path).convert("L").crop((left + 2, band[1], left + width - 2, band[2] + 1))
    w, h = crop.size
    background = max(crop.getcolors(w * h))[1]  # the commonest grey
    pixels = crop.load()
    return min((px for px in range(w) for py in range(h) if pixels[px, py] != background), default=w)


def check_mark_shown(path, geometry, found):
    """Whether "Iniciar con Windows" has its mark, which stands well left of
    the titles (the entry below starts where titles start)."""
    mark = leftmost_ink(path, geometry, found[MENU.index("Iniciar con Windows")])
    title = leftmost_ink(path, geometry, found[MENU.index("Abrir carpeta de datos")])
    return mark < title - 6


def boxes(screen):
    """The message boxes on the screen (captioned Corvane)."""
    return x(screen.desktop, "xdotool", "search", "--onlyvisible", "--name", "^Corvane$").stdout.split()


def start(agent, screen, icon_name):
    agent.start()
    tray = Tray(screen, agent)
    tray.wait_icon(icon_name)
    return tray


def run_value(screen):
    """The Run value Corvane as `reg query` prints it; None when missing."""
    out = screen.wine("reg", "query", RUN_KEY, "/v", "Corvane")
    match = re.search(r"^\s*Corvane\s+(REG_\w+)\s+(.*?)\s*$", out.stdout, re.M)
    return match and (match.group(1), match.group(2))


def test_icon_tooltip_and_the_menu_on_a_right_click(agent, screen):
    agent.write_data_file("origins.json", json.dumps({"allowed": {"https://b.example": True,
                                                                  "https://a.example": False}}))
    tray = start(agent, screen, "wine-tray-icon.png")
    tip = tray.tooltip("wine-tray-tooltip.png")
    assert tip.startswith("Corvan") and tip.endswith("2.0.0 — puerto %d" % agent.port), tip

    path, geometry, found = tray.open_menu("wine-tray-menu.png")
    assert [kind for kind, _, _ in found] == ["rule" if m is None else "text" for m in MENU]
    header = ocr(path, band_area(geometry, found[0]))
    assert header.startswith("Corvane v2.0.0") and header.endswith("puerto %d" % agent.port), header
    assert plain(ocr(path, band_area(geometry, found[1]))) == "Cola de impresion: vacia"
    # The header and the queue line are greyed; the others are drawn black.
    greyed = [darkest(path, geometry, band) > 64 for band, m in zip(found, MENU) if m is not None]
    assert greyed == [True, True, False, False, False, False, False, False]
    assert not check_mark_shown(path, geometry, found)
    # The stored sites in ascending order; the placeholder, hidden, is not there.
    path, sub = tray.open_submenu("Sitios permitidos", geometry, found, "wine-tray-sites.png")
    assert [kind for kind, _, _ in bands(path, sub)] == ["text", "text"]
    sites = ocr(path, sub, lines=2).splitlines()
    assert [s.split()[-1] for s in sites] == ["https://a.example", "https://b.example"], sites

    tray.close_menu()
    tray.choose("Salir", "wine-tray-quit.png")
    assert agent.wait_exit() == 0
    wait_for(tray.icon_gone, what="the icon to leave the tray")


def test_test_ticket_prints_on_the_default_printer_through_the_spooler(agent, screen, cupsd, emulator):
    cupsd.queue("Otra", "file:///dev/null")
    cupsd.queue("Caja", "socket://127.0.0.1:%d" % emulator.port)
    cupsd.default("Caja")
    tray = start(agent, screen, "wine-tray-ticket.png")
    tray.choose("Imprimir ticket de prueba", "wine-tray-ticket-menu.png")
    expected = expected_test_ticket()
    assert emulator.wait_received(len(expected), timeout=30).hex(" ") == expected.hex(" ")
    # Printed at the first attempt: no box. The click loop finishes a ticket,
    # box included, before it takes the next click, so "Salir" ends the agent
    # only once nothing is left open.
    assert boxes(screen) == []
    tray.choose("Salir", "wine-tray-ticket-quit.png")
    assert agent.wait_exit() == 0


def test_start_with_windows_writes_and_deletes_the_run_value(agent, screen):
    screen.wine("reg", "delete", RUN_KEY, "/v", "Corvane", "/f")
    assert run_value(screen) is None
    tray = start(agent, screen, "wine-tray-autostart.png")
    tray.choose("Iniciar con Windows", "wine-tray-autostart-off.png")
    exe = screen.wine("winepath", "-w", agent.exe).stdout.strip()
    assert wait_for(lambda: run_value(screen), timeout=30, what="the Run value") == ("REG_SZ", '"%s"' % exe)

    path, geometry, found = tray.choose("Iniciar con Windows", "wine-tray-autostart-on.png")
    assert check_mark_shown(path, geometry, found)
    wait_for(lambda: run_value(screen) is None, timeout=30, what="the Run value to go")


def test_a_close_request_ends_the_agent_as_salir_does(agent, screen):
    tray = start(agent, screen, "wine-tray-close.png")
    # taskkill without /f asks the program's windows to close.
    out = screen.wine("taskkill", "/im", "corvane.exe")
    assert out.returncode == 0, out.stdout + out.stderr
    assert agent.wait_exit() == 0
    wait_for(tray.icon_gone, what="the icon to leave the tray")




def test_test_ticket_without_a_default_printer_says_why(agent, screen, cupsd):
    tray = start(agent, screen, "wine-tray-no-printer.png")
    tray.choose("Imprimir ticket de prueba", "wine-tray-no-printer-menu.png")
    box = wait_for(lambda: boxes(screen), timeout=30, what="the ticket's box")[0]
    path = screenshot(screen.desktop, "wine-tray-no-printer-box.png")
    text = plain(ocr(path, window_geometry(screen.desktop, box), lines=5))
    for line in TICKET_BOX:
        assert line in text, text
    x(screen.desktop, "xdotool", "key", "--window", box, "Return")
    wait_for(lambda: not boxes(screen), what="the box to close")

    # The job stays queued, and the queue's line says so within 3 seconds.
    def queue_line():
        path, geometry, found = tray.open_menu("wine-tray-no-printer-queue.png")
        line = plain(ocr(path, band_area(geometry, found[MENU.index("queue")])))
        tray.close_menu()
        return "Cola de impresion: 1 pendiente(s)" in line
    wait_for(queue_line, timeout=20, step=0.5, what="the ticket in the queue's line")


def test_removing_a_site_asks_then_hides_its_entry(agent, screen):
    agent.write_data_file("origins.json", json.dumps({"allowed": {"https://a.example": True,
                                                                  "https://b.example": True}}))
    tray = start(agent, screen, "wine-tray-remove.png")
    path, geometry, found = tray.open_menu("wine-tray-remove-menu.png")
    path, sub = tray.open_submenu("Sitios permitidos", geometry, found, "wine-tray-remove-sites.png")
    first = bands(path, sub)[0]
    # Into the submenu sideways, as a hand would, then a click on the first site.
    x(screen.desktop, "xdotool", "mousemove", str(sub[0] + sub[2] // 2), str((first[1] + first[2]) // 2))
    x(screen.desktop, "xdotool", "click", "1")
    box = wait_for(lambda: boxes(screen), timeout=30, what="the removal question")[0]
    x(screen.desktop, "xdotool", "key", "--window", box, "Return")  # Yes, the default button

    def stored():
        with open(agent.data_path("origins.json"), encoding="utf-8") as f:
            return json.load(f)["allowed"]
    wait_for(lambda: stored() == {"https://b.example": True}, what="a.example removed from origins.json")
    path, geometry, found = tray.open_menu("wine-tray-removed-menu.png")
    path, sub = tray.open_submenu("Sitios permitidos", geometry, found, "wine-tray-removed-sites.png")
    assert [kind for kind, _, _ in bands(path, sub)] == ["text"]
    assert plain(ocr(path, sub)).split()[-1] == "https://b.example"
