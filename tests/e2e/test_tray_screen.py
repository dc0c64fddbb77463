"""The tray on screen: an X server with a system tray (trayer) and no
StatusNotifier host, where the agent's icon is embedded the XEmbed way. The
screenshots stay in the build folder's test-artifacts for people to look
at."""
import os
import shutil
import subprocess

import pytest
from PIL import Image

from desktop import Desktop
from printers import wait_for
from screen import changed_pixels, screenshot, spread, window_geometry, x
from wsclient import call, connect, run


pytestmark = pytest.mark.skipif(shutil.which("trayer") is None, reason="trayer is installed by scripts/setup-deps")


@pytest.fixture
def screen(agent, tmp_path):
    """A desktop with trayer and no StatusNotifier host, the agent's tray
    installed on it."""
    desktop = Desktop(tmp_path / "screen", watcher=False)
    try:
        desktop.install_tray(agent)
        desktop._spawn(["trayer", "--edge", "top", "--align", "left", "--widthtype", "request",
                        "--height", "32", "--tint", "0xffffff", "--transparent", "false", "--expand", "true",
                        "--SetDockType", "true"],
                       env=dict(os.environ, **desktop.env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        yield desktop
    finally:
        agent.kill()
        desktop.stop()


def tray_area(desktop):
    """trayer's window once it holds the icon: (x, y, width, height)."""
    # The embedded icon is a child of trayer's window; trayer grows to hold it.
    trayer = wait_for(lambda: x(desktop, "xdotool", "search", "--onlyvisible", "--class", "trayer")
                      .stdout.split(), what="trayer's window")[0]
    wait_for(lambda: window_geometry(desktop, trayer)[2] >= 16, what="the icon in the tray")
    return window_geometry(desktop, trayer)


def red_pixels(path, area):
    """How many pixels inside area are the warning mark's red."""
    left, top, width, height = area
    crop = Image.open(path).convert("RGB").crop((left, top, left + width, top + height))
    return sum(1 for r, g, b in crop.getdata() if r > 150 and g < 90 and b < 90)


def test_icon_in_a_system_tray_opens_its_menu(agent, screen):
    agent.start()
    tx, ty, tw, th = tray_area(screen)
    before = screenshot(screen, "tray-icon.png")
    assert spread(before, "%dx%d+%d+%d" % (tw, th, tx, ty)) > 0.01, "nothing drawn in the tray"

    cx, cy = tx + tw // 2, ty + th // 2
    x(screen, "xdotool", "mousemove", str(cx), str(cy), "click", "3")
    # The popup menu: a window of the agent large enough to hold its entries.
    def menu_window():
        wids = x(screen, "xdotool", "search", "--onlyvisible", "--pid", str(agent.proc.pid), "--name", "")
        sizes = [window_geometry(screen, w) for w in wids.stdout.split()]
        root = window_geometry(screen, x(screen, "xdotool", "search", "--maxdepth", "0", "--name", "")
                               .stdout.split()[0])
        return [g for g in sizes if 100 < g[2] < root[2] and 100 < g[3] < root[3]]
    mx, my, mw, mh = wait_for(menu_window, what="the menu's window")[0]
    after = screenshot(screen, "tray-menu.png")
    # Most of the menu's area changed with the click: it was not there before.
    assert changed_pixels(before, after, "%dx%d+%d+%d" % (mw, mh, mx, my)) > mw * mh // 2


def test_the_icon_takes_its_red_mark_while_a_job_fails(agent, screen, cupsd, emulator):
    cupsd.queue("Caja", "socket://127.0.0.1:%d" % emulator.port)
    cupsd.reasons("Caja", "media-empty")
    agent.start()
    area = tray_area(screen)
    plain = screenshot(screen, "tray-icon-plain.png")
    assert red_pixels(plain, area) == 0

    async def job():
        ws, _ = await connect(agent.port)
        await call(ws, "print", {"printer": "Caja", "data": [{"data": "VENTA\n"}]}, timeout=15)
        await ws.close()
    run(job())
    # The mark covers a quarter of the icon, whatever size trayer gives it.
    wait_for(lambda: red_pixels(screenshot(screen, "tray-icon-warning.png"), area) >= 12,
             what="the red mark in the tray")
