"""HTML prints through the real agent: headless Chromium draws the page, the
queue delivers the job to a printer emulator, and the raster bands it received
are read back into dots as a printer would print them."""
import asyncio
import base64
import json
import os
import shutil
import subprocess

import pytest

from agent import BUILD, WINDOWS
from printers import wait_for
from test_printing import png_rgba
from wsclient import call, connect, run

# Against corvane.exe a stand-in takes the browser's place.
pytestmark = pytest.mark.skipif(not WINDOWS and shutil.which("chromium") is None,
                                reason="chromium is not installed")

INIT = bytes.fromhex("1B401B7413")
FEED_CUT = bytes.fromhex("1B64031D564203")


def read_printout(job):
    """The dots of a job's GS v 0 bands, row by row, and the bytes after them."""
    assert job.startswith(INIT)
    i, rows, width = len(INIT), [], 0
    while job[i:i + 4] == b"\x1d\x76\x30\x00":
        x = job[i + 4] | job[i + 5] << 8
        h = job[i + 6] | job[i + 7] << 8
        width, i = x * 8, i + 8
        for _ in range(h):
            rows.append([bool(job[i + px // 8] & (0x80 >> px % 8)) for px in range(width)])
            i += x
    return width, rows, job[i:]


def any_dark(rows, x0, x1, y0, y1):
    return any(any(r[x0:x1]) for r in rows[y0:y1])


def qr_png(tmp_path, text):
    path = tmp_path / "qr.png"
    subprocess.run(["qrencode", "-v", "1", "-l", "M", "-m", "2", "-s", "1", "-o", str(path), text], check=True)
    return base64.b64encode(path.read_bytes()).decode()


def html_call(agent, params, timeout=40):
    async def scenario():
        ws, _ = await connect(agent.port)
        msg = await call(ws, "html", params, timeout=timeout)
        await ws.close()
        return msg
    return run(scenario())


def test_receipt_prints_where_the_markup_puts_it(agent, emulator, tmp_path):
    agent.start()
    # Heights are fixed, so each row of dots is known at 576 dots (zoom 2): bar
    # 0-39, table 40-159, QR code 180-379 (8 dots a module), bar 400-409.
    markup = """<style>body{font:16px sans-serif} td{height:30px;padding:0 4px}
      img{display:block;margin:10px auto;width:100px;height:100px;image-rendering:pixelated}</style>
    <div style="height:20px;background:#000"></div>
    <table style="width:100%;border-collapse:collapse">
      <tr><td>Café</td><td style="text-align:right">2,50 €</td></tr>
      <tr><td>Total</td><td style="text-align:right">2,50 €</td></tr></table>
    <img src="data:image/png;base64,""" + qr_png(tmp_path, "CORVANE-1234") + """">
    <div style="height:5px;margin-top:10px;background:#000"></div>"""
    msg = html_call(agent, {"printer": emulator.target, "html": markup, "widthDots": 576, "copies": 2,
                            "job": "ticket 7"})
    assert msg["result"]["state"] == "printed", msg
    assert msg["result"]["name"] == "ticket 7"

    job = emulator.received()
    assert len(job) % 2 == 0 and job[:len(job) // 2] == job[len(job) // 2:]  # two copies, one job
    width, rows, after = read_printout(job[:len(job) // 2])
    assert after == FEED_CUT
    assert width == 576
    assert len(rows) == 419  # 9 blank rows under the last bar; the rest of 6000 is cut
    assert all(all(r) for r in rows[0:40])
    for top in (40, 100):  # text on both sides of each table row, nothing between
        assert any_dark(rows, 0, 200, top, top + 60)
        assert any_dark(rows, 376, 576, top, top + 60)
        assert not any_dark(rows, 200, 376, top, top + 60)
    assert not any_dark(rows, 0, 576, 160, 180)
    assert any_dark(rows, 188, 388, 180, 380)
    assert not any_dark(rows, 0, 188, 180, 380) and not any_dark(rows, 388, 576, 180, 380)
    assert not any_dark(rows, 0, 576, 380, 400)
    assert all(all(r) for r in rows[400:410])
    assert not any_dark(rows, 0, 576, 410, 419)

    # A reader scans the printed code.
    pbm = tmp_path / "printout.pbm"
    packed = b"".join(bytes(sum(0x80 >> k for k in range(8) if r[j * 8 + k]) for j in range(width // 8))
                      for r in rows)
    pbm.write_bytes(b"P4\n%d %d\n" % (width, len(rows)) + packed)
    scanned = subprocess.run(["zbarimg", "--raw", "-q", str(pbm)], capture_output=True, text=True)
    assert scanned.stdout == "CORVANE-1234\n"

    # The page and its screenshot are gone; the warm browser's profile stays
    # while the browser does.
    assert [n for n in os.listdir(agent.data_path("tmp")) if not n.endswith("-profile")] == []


def stand_in_browser(agent, idle_seconds):
    """Under wine no Edge or Chrome is installed: a stand-in program given as
    browser_path records how it was started and hands back a screenshot with
    a black bar on rows 2 and 3 (a copy of screenshot.png beside it when run
    once per print, one it draws when driven over its pipe). Returns its folder."""
    browser_dir = os.path.join(agent.root, "navegador")
    os.makedirs(browser_dir)
    browser = os.path.join(browser_dir, "corvane-stand-in-browser.exe")
    shutil.copy2(os.path.join(BUILD, "corvane-stand-in-browser.exe"), browser)
    bar = png_rgba(576, 20, lambda x, y: (0, 0, 0, 255) if 2 <= y < 4 else (255, 255, 255, 255))
    with open(os.path.join(browser_dir, "screenshot.png"), "wb") as f:
        f.write(bar)
    # Wine's Z: drive is the Unix root.
    agent.write_exe_file("config.json", json.dumps({"browser_path": "Z:" + browser.replace("/", "\\"),
                                                    "html_browser_idle_seconds": idle_seconds}))
    return browser_dir


def print_bar(agent, emulator):
    """Prints a page through the stand-in and checks the bar came out."""
    msg = html_call(agent, {"printer": emulator.target, "html": "<p>Caja 1</p>", "openDrawer": True,
                            "cut": False})
    assert msg["result"]["state"] == "printed", msg
    pulse = bytes.fromhex("1B700019FA")
    width, rows, after = read_printout(wait_for(lambda: emulator.received().endswith(pulse) and
                                                emulator.received(), what="the whole job"))
    assert width == 576 and all(rows[2]) and all(rows[3]) and not any(rows[0]) and not any(rows[4])
    assert after == pulse


def browser_args(browser_dir):
    """The arguments the stand-in browser was started with, as it recorded them."""
    with open(os.path.join(browser_dir, "args.bin"), "rb") as f:
        return f.read().decode().split("\0")[:-1]


@pytest.mark.windows
@pytest.mark.skipif(not WINDOWS, reason="on Linux the real Chromium draws the page")
def test_the_configured_browser_draws_the_page(agent, emulator):
    # One browser run per print.
    browser_dir = stand_in_browser(agent, 0)
    agent.start()
    print_bar(agent, emulator)
    args = browser_args(browser_dir)
    [url] = [a for a in args if a.startswith("file:")]
    assert url.startswith("file:///C:/users/") and url.endswith(".html"), url
    assert "--window-size=576,6000" in args and any(a.startswith("--screenshot=C:\\") for a in args), args
    with open(os.path.join(browser_dir, "page.html"), encoding="utf-8") as f:
        assert "<p>Caja 1</p>" in f.read()
    assert os.listdir(agent.data_path("tmp")) == []


@pytest.mark.windows
@pytest.mark.skipif(not WINDOWS, reason="on Linux the real Chromium draws the page")
def test_the_warm_browser_draws_over_its_pipe_on_windows(agent, emulator):
    browser_dir = stand_in_browser(agent, 300)
    agent.start()
    print_bar(agent, emulator)
    args = browser_args(browser_dir)
    assert "--remote-debugging-pipe" in args and not any(a.startswith("--screenshot=") for a in args), args
    with open(os.path.join(browser_dir, "log.txt")) as f:
        log = f.read()
    assert "Page.navigate S" in log and "Page.captureScreenshot S" in log, log
    # Standard streams on NUL, the two pipe ends, nothing else of the agent's.
    with open(os.path.join(browser_dir, "fds.txt")) as f:
        assert f.read().split("\n")[1:] == ["0 char", "1 char", "2 char", "3 pipe", "4 pipe", ""]
    # The page and its screenshot are gone; the browser's profile stays while it runs.
    assert [n for n in os.listdir(agent.data_path("tmp")) if not n.endswith("-profile")] == []


def test_drawer_and_no_cut_on_a_blank_page(agent, emulator):
    agent.start()
    msg = html_call(agent, {"printer": emulator.target, "html": "", "openDrawer": True, "cut": False})
    assert msg["result"]["state"] == "printed", msg
    # The configured 576 dots; a white screenshot keeps its top 10 rows.
    assert emulator.received() == INIT + bytes.fromhex("1D7630004800 0A00") + bytes(720) + \
        bytes.fromhex("1B700019FA")


@pytest.mark.parametrize("params,error", [
    ({"html": "<p>x</p>", "widthDots": 100000}, "widthDots: 100000 supera el máximo de 4096 puntos"),
    ({"html": "<p>x</p>", "copies": 5000}, "copies: 5000 supera el máximo de 1000 copias"),
    ({"html": 5}, None),
])
def test_bad_requests_queue_nothing(agent, emulator, params, error):
    agent.start()
    msg = html_call(agent, dict(params, printer=emulator.target))
    assert "result" not in msg
    if error is not None:
        assert msg["error"] == error
    else:
        assert msg["error"].startswith("json: ")
    assert emulator.received() == b""
    assert run(queue_list(agent)) == []
    assert not os.path.exists(agent.data_path("tmp")) or os.listdir(agent.data_path("tmp")) == []


async def queue_list(agent):
    ws, _ = await connect(agent.port)
    msg = await call(ws, "queue.list")
    await ws.close()
    return msg["result"]


def test_no_browser_is_a_clear_error(agent, emulator):
    # Neither a configured browser nor one in PATH (the fake zenity stays).
    agent.write_exe_file("config.json", json.dumps({"browser_path": "/nonexistent/chrome"}))
    agent.env["PATH"] = agent.bin_dir
    agent.start()
    msg = html_call(agent, {"printer": emulator.target, "html": "<p>x</p>"})
    assert msg["error"] == "no se encontró Microsoft Edge ni Chrome para dibujar el HTML"
    assert not os.path.exists(agent.data_path("tmp"))
    assert emulator.received() == b""


def browsers_started_by(pid):
    """The processes pid started that run the browser."""
    found = set()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                parent = int(f.read().rsplit(")", 1)[1].split()[1])
            with open("/proc/%s/comm" % entry) as f:
                name = f.read()
        except (OSError, ValueError, IndexError):
            continue
        if parent == pid and "chrom" in name:
            found.add(int(entry))
    return found


def bar_job(dots):
    """The exact bytes of a job printing a black bar `dots` rows tall, 576 wide:
    the bar, then the 9 blank rows the crop keeps under it, then feed and cut."""
    rows = dots + 9
    bands = b""
    for top in range(0, rows, 128):
        n = min(128, rows - top)
        bands += bytes([0x1D, 0x76, 0x30, 0, 72, 0, n & 0xFF, n >> 8])
        bands += b"".join(b"\xff" * 72 if top + y < dots else b"\0" * 72 for y in range(n))
    return INIT + bands + FEED_CUT


def test_prints_at_once_share_the_warm_browser(agent, emulator):
    """Several html requests on their own connections at once: each is drawn in
    a context of its own on the one browser kept running, as many at a time as
    the heavy-work limit lets through, and each prints its own picture."""
    agent.start()
    heights = [30, 70, 110, 150]  # CSS pixels; twice as many rows of dots at 576 dots

    async def scenario():
        ws, _ = await connect(agent.port)
        first = await call(ws, "html", {"printer": emulator.target, "html": "<p>x</p>"}, timeout=60)
        await ws.close()
        assert first["result"]["state"] == "printed", first
        browsers, watching = set(), True

        async def watch():
            while watching:
                browsers.update(browsers_started_by(agent.proc.pid))
                await asyncio.sleep(0.05)

        watcher = asyncio.ensure_future(watch())
        conns = [(await connect(agent.port))[0] for _ in heights]
        replies = await asyncio.gather(*(
            call(c, "html", {"printer": emulator.target, "widthDots": 576, "job": "bar %d" % h,
                             "html": '<div style="height:%dpx;background:#000"></div>' % h}, timeout=60)
            for c, h in zip(conns, heights)))
        watching = False
        await watcher
        for c in conns:
            await c.close()
        return replies, browsers

    replies, browsers = run(scenario())
    for h, msg in zip(heights, replies):
        assert msg["result"]["state"] == "printed", (h, msg)
        assert msg["result"]["name"] == "bar %d" % h
    # One browser, started by the first print, drew them all: no browser of
    # its own was run for any of them.
    assert len(browsers) == 1, browsers
    # Each job came out whole, in whatever order they were printed.
    jobs = emulator.received()
    first_end = jobs.index(FEED_CUT) + len(FEED_CUT)
    rest = jobs[first_end:]
    expected = {h: bar_job(2 * h) for h in heights}
    assert len(rest) == sum(len(j) for j in expected.values())
    for h, want in expected.items():
        assert want in rest, h


@pytest.mark.skipif(WINDOWS, reason="the steps are those of the real Chromium")
@pytest.mark.parametrize("setting,logged", [(None, False), (False, False), (True, True)])
def test_log_timings_writes_the_steps_of_each_print(agent, emulator, setting, logged):
    if setting is not None:
        agent.write_exe_file("config.json", json.dumps({"log_timings": setting}))
    agent.start()
    for _ in range(2):
        msg = html_call(agent, {"printer": emulator.target, "html": "<p>Caja 1</p>"})
        assert msg["result"]["state"] == "printed", msg
    lines = [l for l in agent.log_lines() if "html: pasos (ms): " in l]
    if not logged:
        assert lines == [], lines
        return
    assert len(lines) == 2, lines
    # The first print starts the warm browser; the second takes a page opened ahead.
    parts, total = lines[1].split("html: pasos (ms): ", 1)[1].split("; total ")
    steps = [part.rsplit(" ", 1) for part in parts.split(", ")]
    assert [name for name, _ in steps] == ["slot", "page written", "page taken", "content set", "load",
                                          "painted rows", "screenshot", "raster", "queued"], lines[1]
    assert abs(sum(float(ms) for _, ms in steps) - float(total)) < 1, lines[1]
