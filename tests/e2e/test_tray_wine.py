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
import time
import unicodedata

import pytest
from PIL import Image

from agent import BUILD, READY_TIMEOUT, WINDOWS, Agent
from desktop import Desktop
from printers import Cupsd, wait_for
from screen import WindowGone, bands, find_picture, screenshot, window_geometry, x
from test_queue import listed, text_job
from tray_ticket import expected_test_ticket
from wsclient import call, connect, run

pytestmark = [
    pytest.mark.windows,
    pytest.mark.skipif(not WINDOWS, reason="corvane.exe under wine: make test-windows"),
    pytest.mark.skipif(any(shutil.which(p) is None for p in ("Xvfb", "xdotool", "import", "tesseract")),
                       reason="Xvfb, xdotool, ImageMagick and tesseract are installed by scripts/setup-deps"),
]

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
ICON = os.path.join(ROOT, "assets", "icon", "corvane.ico")
# The tray's icon while a job cannot be printed.
WARNING_ICON = os.path.join(ROOT, "assets", "icon", "corvane-warning.ico")
with open(os.path.join(ROOT, "src", "util", "version.h"), encoding="utf-8") as f:
    VERSION = re.search(r'kAppVersion\[\] = "([^"]+)"', f.read()).group(1)
RUN_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Run"
# The menu as drawn, top to bottom: eight entries and two separators (None).
# The queue's entry opens a submenu of the live jobs, greyed while there is none.
MENU = ["header", "queue", None, "Imprimir ticket de prueba", "Estado de las impresoras", "Sitios permitidos",
        "Iniciar con Windows", "Abrir carpeta de datos", None, "Salir"]
# Where wine's tray is moved to: wine keeps a balloon on the screen by moving
# only its left edge, which cuts off the end of its text when the icon stands
# less than 20 pixels from the screen's left edge.
TRAY_LEFT = 40
# wine shows a balloon 2 seconds after it is asked for, for at least 10.
BALLOON_DELAY = 2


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
    """corvane.exe installed for this prefix, drawn on this screen, as if
    this version had started here before: it does not announce itself (a
    balloon over the menu) unless a test removes version.txt."""
    for name, value in screen.wine_env.items():
        monkeypatch.setenv(name, value)
    a = Agent(tmp_path / "agent")
    a.env.update(screen.desktop.env)
    a.write_data_file("version.txt", VERSION + "\n")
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


def reads_as(read, text):
    """Whether tesseract's reading of a line says text. Its English reading of
    these small fonts drops an accent, reads another letter for an accented
    one or puts an accent on a plain one; now and then it reads a
    parenthesis as "l", and a middle dot as one or two other marks: accents
    aside, there text stands for any one character, and a middle dot with
    the spaces around it for any marks and spaces."""
    def pattern(c):
        if c == "·":
            return r"\W+"
        return "." if c in "()" or plain(c) != c else re.escape(c)
    return re.fullmatch("".join(pattern(c) for c in text.replace(" · ", "·")), plain(read)) is not None


def band_area(geometry, band):
    """The rectangle of one band of a menu, with a margin for reading it."""
    return geometry[0] + 2, band[1] - 3, geometry[2] - 4, band[2] - band[1] + 7


def title_area(path, geometry, band):
    """The rectangle of the title of an entry that opens a submenu: its band
    up to the arrow, the last thing drawn in it."""
    left, top, width, height = band_area(geometry, band)
    crop = Image.open(path).convert("L").crop((left, band[1], left + width, band[2] + 1))
    w, h = crop.size
    background = max(crop.getcolors(w * h))[1]  # the commonest grey
    pixels = crop.load()
    ink = [any(pixels[px, py] != background for py in range(h)) for px in range(w)]
    arrow = max(px for px in range(w) if ink[px])
    while arrow > 0 and ink[arrow - 1]:
        arrow -= 1
    return left, top, arrow - 2, height


def balloon_lines(path, geometry):
    """The lines of a balloon, its title (after wine's information icon) and
    its text, as tesseract reads them: the bands inside its rounded frame,
    below the stem that points up at the icon."""
    left, top, width, height = geometry
    inside = (left + 10, top + 14, width - 20, height - 24)
    return [ocr(path, (inside[0], t - 3, inside[2], b - t + 7))
            for kind, t, b in bands(path, inside, border=0) if kind == "text"]


class Tray:
    """The agent's icon in wine's system tray and the menu it opens."""

    def __init__(self, screen, agent):
        self.screen = screen
        self.agent = agent
        self.icon = None

    def tray_area(self):
        """The geometry of wine's tray, moved TRAY_LEFT from the screen's left
        edge; None while it is not shown."""
        wids = x(self.screen.desktop, "xdotool", "search", "--onlyvisible", "--name", "^Wine System Tray$")
        if not wids.stdout.split():
            return None
        wid = wids.stdout.split()[0]
        area = window_geometry(self.screen.desktop, wid)
        if area[0] != TRAY_LEFT:
            x(self.screen.desktop, "xdotool", "windowmove", wid, str(TRAY_LEFT), str(area[1]))
            area = window_geometry(self.screen.desktop, wid)
        return area

    def wait_icon(self, name, icon=ICON):
        """Waits until the 16x16 image of icon (by default the executable's)
        shows in wine's tray; keeps the screenshot as name and returns its path."""
        picture = Image.open(icon).ico.getimage((16, 16)).convert("RGBA")

        def shown():
            if self.agent.proc.poll() is not None:
                raise AssertionError("agent ended with %s" % self.agent.proc.returncode)
            area = self.tray_area()
            if area is None:
                return None
            path = screenshot(self.screen.desktop, name)
            # wine draws a new icon over the one before without clearing it,
            # so only the picture's opaque pixels are sure to be its own: wine
            # draws those as they are (0 here), where the other icon of the
            # agent's differs by 25 and another picture by tens.
            diff, at = find_picture(path, area, picture, (255, 255, 255), opaque_only=True)
            return diff < 4 and (path, at)
        path, (left, top) = wait_for(shown, timeout=READY_TIMEOUT, step=0.5,
                                     what="%s in wine's tray" % os.path.basename(icon))
        self.icon = (left + 8, top + 8)
        return path

    def windows(self):
        """The geometry of every visible window; one destroyed while they are
        listed (a balloon or a menu as it goes) is left out."""
        shown = []
        for wid in x(self.screen.desktop, "xdotool", "search", "--onlyvisible", "--name", "").stdout.split():
            try:
                shown.append(window_geometry(self.screen.desktop, wid))
            except WindowGone:
                pass
        return shown

    def menus(self):
        """The windows large enough to be the menu, smaller than the screen."""
        wids = x(self.screen.desktop, "xdotool", "search", "--maxdepth", "0", "--name", "").stdout.split()
        _, _, width, height = window_geometry(self.screen.desktop, wids[0])
        return [g for g in self.windows() if 100 < g[2] < width and 100 < g[3] < height]

    def tooltip(self, name):
        """Brings the mouse onto the icon until its tooltip shows; returns the
        tooltip's text as read from the screenshot kept as name."""
        width, height = x(self.screen.desktop, "xdotool", "getdisplaygeometry").stdout.split()
        deadline = time.monotonic() + 20
        moves = 0
        while True:
            # wine shows the tooltip when the mouse comes onto the icon. It
            # sees the mouse leave only on a timer of its own, and a move back
            # to where it last saw it is no move, so the mouse goes to the far
            # corner for a while and comes back one pixel aside each time.
            x(self.screen.desktop, "xdotool", "mousemove", str(int(width) - 1), str(int(height) - 1))
            time.sleep(0.5)
            moves += 1
            x(self.screen.desktop, "xdotool", "mousemove", str(self.icon[0] + moves % 2), str(self.icon[1]))
            until = time.monotonic() + 2
            while time.monotonic() < until:
                # A small window below the icon, apart from the tray's own.
                tips = [g for g in self.windows() if g[1] > self.icon[1] and 8 < g[3] < 40]
                if tips:
                    return ocr(screenshot(self.screen.desktop, name), tips[0])
                time.sleep(0.1)
            assert time.monotonic() < deadline, "no tooltip after %d moves onto the icon" % moves

    def balloons(self):
        """The balloons shown: windows of a title and a text line whose stem
        points up at the icon from just below it."""
        return [g for g in self.windows() if self.icon[1] <= g[1] <= self.icon[1] + 20 and 40 < g[3] < 100]

    def wait_balloon(self, name, text):
        """Waits until a balloon titled Corvane says text (accents aside);
        keeps its screenshot as name."""
        read = []

        def said():
            for geometry in self.balloons():
                path = screenshot(self.screen.desktop, name)
                read[:] = balloon_lines(path, geometry)
                if len(read) == 2 and read[0].endswith("Corvane") and reads_as(read[1], text):
                    return path
            return None
        try:
            return wait_for(said, timeout=30, step=0.5, what="a balloon")
        except AssertionError:
            raise AssertionError("no balloon said %r; the last one read %r" % (text, read)) from None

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

    def open_submenu(self, band, geometry, kinds, name):
        """Rests the mouse on one band of a menu, an entry with a submenu,
        until the submenu shows beside the menu with rows of kinds ("text" or
        "rule", top to bottom); keeps its screenshot as name and returns
        (its path, the submenu's geometry, its bands)."""
        _, top, bottom = band
        x(self.screen.desktop, "xdotool", "mousemove", str(geometry[0] + geometry[2] // 3),
          str((top + bottom) // 2))
        right = geometry[0] + geometry[2]
        sub = wait_for(lambda: [g for g in self.windows() if right - 8 <= g[0] <= right + 8 and g[3] > 8],
                       timeout=20, what="the submenu of the row at %d" % top)[0]

        def drawn():
            path = screenshot(self.screen.desktop, name)
            found = bands(path, sub)
            return [kind for kind, _, _ in found] == kinds and (path, found)
        path, found = wait_for(drawn, timeout=10, step=0.2, what="the submenu's rows %s" % kinds)
        return path, sub, found

    def click(self, band, geometry):
        """Moves the mouse onto one band of a menu, as a hand would, and clicks."""
        _, top, bottom = band
        x(self.screen.desktop, "xdotool", "mousemove", str(geometry[0] + geometry[2] // 3),
          str((top + bottom) // 2))
        x(self.screen.desktop, "xdotool", "click", "1")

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
    assert tip.startswith("Corvan") and tip.endswith("%s — puerto %d" % (VERSION, agent.port)), tip

    path, geometry, found = tray.open_menu("wine-tray-menu.png")
    assert [kind for kind, _, _ in found] == ["rule" if m is None else "text" for m in MENU]
    header = ocr(path, band_area(geometry, found[0]))
    assert header.startswith("Corvane v" + VERSION) and header.endswith("puerto %d" % agent.port), header
    assert plain(ocr(path, title_area(path, geometry, found[1]))) == "Cola de impresion: vacia"
    # The header and the queue line, with no job, are greyed; the others are
    # drawn black.
    greyed = [darkest(path, geometry, band) > 64 for band, m in zip(found, MENU) if m is not None]
    assert greyed == [True, True, False, False, False, False, False, False]
    assert not check_mark_shown(path, geometry, found)
    # The stored sites in ascending order; the placeholder, removed, is not there.
    path, sub, _ = tray.open_submenu(found[MENU.index("Sitios permitidos")], geometry, ["text", "text"],
                                     "wine-tray-sites.png")
    sites = ocr(path, sub, lines=2).splitlines()
    assert [s.split()[-1] for s in sites] == ["https://a.example", "https://b.example"], sites

    tray.close_menu()
    tray.choose("Salir", "wine-tray-quit.png")
    assert agent.wait_exit() == 0
    wait_for(tray.icon_gone, what="the icon to leave the tray")


def test_the_first_start_of_a_version_says_it_is_ready_and_later_ones_say_nothing(agent, screen):
    os.remove(agent.data_path("version.txt"))  # as after an install or an upgrade
    tray = start(agent, screen, "wine-tray-first-start.png")
    tray.wait_balloon("wine-tray-ready.png", "Corvane está listo para imprimir (puerto %d)" % agent.port)
    with open(agent.data_path("version.txt"), encoding="utf-8") as f:
        assert f.read() == VERSION + "\n"

    agent.stop()
    wait_for(tray.icon_gone, what="the icon to leave the tray")
    # wine takes the icon away first, then its balloon.
    wait_for(lambda: not tray.balloons(), what="the balloon to leave with its icon")
    tray = start(agent, screen, "wine-tray-later-start.png")
    # A balloon asked for would show BALLOON_DELAY after the icon, for 10 s.
    deadline = time.monotonic() + 3 * BALLOON_DELAY
    while time.monotonic() < deadline:
        assert tray.balloons() == [], "a balloon on a later start: %s" % screenshot(
            screen.desktop, "wine-tray-later-start-balloon.png")
        time.sleep(0.5)


def test_a_second_start_ends_at_once_and_the_running_agent_says_it_is_there(agent, screen):
    tray = start(agent, screen, "wine-tray-knock.png")
    again = subprocess.run(agent.command, env=agent.env, cwd=agent.root, stdin=subprocess.DEVNULL,
                           capture_output=True, timeout=READY_TIMEOUT)
    assert again.returncode == 0, again
    tray.wait_balloon("wine-tray-knocked.png", "Corvane ya se está ejecutando")
    # The second one served nothing: one start line, and the first one still answers.
    assert sum("escuchando en" in line for line in agent.log_lines()) == 1, agent.log_lines()
    assert agent.proc.poll() is None
    assert agent.wait_ready() == agent.port


def test_test_ticket_prints_on_the_default_printer_through_the_spooler(agent, screen, cupsd, emulator):
    cupsd.queue("Otra", "file:///dev/null")
    cupsd.queue("Caja", "socket://127.0.0.1:%d" % emulator.port)
    cupsd.default("Caja")
    tray = start(agent, screen, "wine-tray-ticket.png")
    tray.choose("Imprimir ticket de prueba", "wine-tray-ticket-menu.png")
    expected = expected_test_ticket()
    assert emulator.wait_received(len(expected), timeout=30).hex(" ") == expected.hex(" ")
    # The ticket's end is a balloon, named after the spooler's default printer; no box.
    tray.wait_balloon("wine-tray-ticket-printed.png", "Ticket de prueba impreso en Caja")
    assert boxes(screen) == []


def test_test_ticket_without_a_default_printer_stays_queued_and_says_why(agent, screen, cupsd):
    tray = start(agent, screen, "wine-tray-no-printer.png")
    tray.choose("Imprimir ticket de prueba", "wine-tray-no-printer-menu.png")
    tray.wait_balloon("wine-tray-no-printer-balloon.png",
                      "El ticket de prueba quedó en cola: no hay impresora predeterminada. "
                      "Se reintentará automáticamente.")
    assert boxes(screen) == []

    # The job stays queued, and the queue's line says so within 3 seconds.
    def queue_line():
        path, geometry, found = tray.open_menu("wine-tray-no-printer-queue.png")
        line = ocr(path, title_area(path, geometry, found[MENU.index("queue")]))
        tray.close_menu()
        return reads_as(line, "Cola de impresión: 1 pendiente(s)")
    wait_for(queue_line, timeout=20, step=0.5, what="the ticket in the queue's line")


def test_a_failing_job_shows_the_warning_icon_until_it_is_cancelled_from_the_queue_submenu(agent, screen,
                                                                                          emulator):
    # No retry while the test runs: a job being tried again does not count as failing.
    agent.write_data_file("config.json", json.dumps({"retry_every_seconds": 600}))
    emulator.set_state("paper_out")
    tray = start(agent, screen, "wine-tray-failing.png")

    async def submit():
        ws, _ = await connect(agent.port)
        job = (await call(ws, "print", text_job(emulator.target, "NO PAPER"), timeout=15))["result"]
        await ws.close()
        return job
    job = run(submit())
    assert (job["state"], job["attempts"], job["error"]) == ("queued", 1, "sin papel")
    printer = "127.0.0.1:%d" % emulator.port

    tray.wait_icon("wine-tray-warning.png", WARNING_ICON)
    tip = tray.tooltip("wine-tray-warning-tooltip.png")
    assert tip == "1 trabajo sin imprimir: %s — sin papel" % printer, tip

    path, geometry, found = tray.open_menu("wine-tray-warning-menu.png")
    queue = found[MENU.index("queue")]
    line = ocr(path, title_area(path, geometry, queue))
    assert reads_as(line, "Cola de impresión: 1 pendiente(s)"), line
    assert darkest(path, geometry, queue) <= 64, "the queue's entry is greyed with a job in it"
    # "Reintentar todos", a separator, then the job: its printer, age and reason.
    path, jobs, rows = tray.open_submenu(queue, geometry, ["text", "rule", "text"], "wine-tray-warning-jobs.png")
    assert plain(ocr(path, band_area(jobs, rows[0]))) == "Reintentar todos"
    row = ocr(path, title_area(path, jobs, rows[2]))
    age = re.search(r"hace (menos de 1|\d+) min", row)
    assert age and reads_as(row, "%s · %s · sin papel" % (printer, age.group(0))), row
    path, actions, buttons = tray.open_submenu(rows[2], jobs, ["text", "text"], "wine-tray-warning-job.png")
    assert [plain(ocr(path, band_area(actions, b))) for b in buttons] == ["Reintentar ahora", "Cancelar"]
    tray.click(buttons[1], actions)

    wait_for(lambda: [j["state"] for j in listed(agent)] == ["cancelled"], timeout=20, what="the job cancelled")
    tray.wait_icon("wine-tray-warning-gone.png")
    assert tray.tooltip("wine-tray-warning-gone-tooltip.png").endswith("%s — puerto %d" % (VERSION, agent.port))
    assert b"NO PAPER" not in emulator.received()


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


def test_removing_a_site_asks_then_hides_its_entry(agent, screen):
    agent.write_data_file("origins.json", json.dumps({"allowed": {"https://a.example": True,
                                                                  "https://b.example": True}}))
    tray = start(agent, screen, "wine-tray-remove.png")
    path, geometry, found = tray.open_menu("wine-tray-remove-menu.png")
    _, sub, sites = tray.open_submenu(found[MENU.index("Sitios permitidos")], geometry, ["text", "text"],
                                      "wine-tray-remove-sites.png")
    # Into the submenu sideways, as a hand would, then a click on the first site.
    tray.click(sites[0], sub)
    box = wait_for(lambda: boxes(screen), timeout=30, what="the removal question")[0]
    x(screen.desktop, "xdotool", "key", "--window", box, "Return")  # Yes, the default button

    def stored():
        with open(agent.data_path("origins.json"), encoding="utf-8") as f:
            return json.load(f)["allowed"]
    wait_for(lambda: stored() == {"https://b.example": True}, what="a.example removed from origins.json")
    path, geometry, found = tray.open_menu("wine-tray-removed-menu.png")
    path, sub, _ = tray.open_submenu(found[MENU.index("Sitios permitidos")], geometry, ["text"],
                                     "wine-tray-removed-sites.png")
    assert plain(ocr(path, sub)).split()[-1] == "https://b.example"
