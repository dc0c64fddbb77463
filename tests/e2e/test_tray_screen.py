"""The tray on screen: an X server with a system tray (trayer) and no
StatusNotifier host, where the agent's icon is embedded the XEmbed way. The
two screenshots stay in the build folder's test-artifacts for people to look
at."""
import os
import shutil
import subprocess

import pytest

from desktop import Desktop
from printers import wait_for
from screen import changed_pixels, screenshot, spread, window_geometry, x


@pytest.mark.skipif(shutil.which("trayer") is None, reason="trayer is installed by scripts/setup-deps")
def test_icon_in_a_system_tray_opens_its_menu(agent, tmp_path):
    desktop = Desktop(tmp_path / "screen", watcher=False)
    try:
        desktop.install_tray(agent)
        desktop._spawn(["trayer", "--edge", "top", "--align", "left", "--widthtype", "request",
                        "--height", "32", "--tint", "0xffffff", "--transparent", "false", "--expand", "true",
                        "--SetDockType", "true"],
                       env=dict(os.environ, **desktop.env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        agent.start()
        # The embedded icon is a child of trayer's window; trayer grows to hold it.
        trayer = wait_for(lambda: x(desktop, "xdotool", "search", "--onlyvisible", "--class", "trayer")
                          .stdout.split(), what="trayer's window")[0]
        wait_for(lambda: window_geometry(desktop, trayer)[2] >= 16, what="the icon in the tray")
        tx, ty, tw, th = window_geometry(desktop, trayer)
        before = screenshot(desktop, "tray-icon.png")
        assert spread(before, "%dx%d+%d+%d" % (tw, th, tx, ty)) > 0.01, "nothing drawn in the tray"

        cx, cy = tx + tw // 2, ty + th // 2
        x(desktop, "xdotool", "mousemove", str(cx), str(cy), "click", "3")
        # The popup menu: a window of the agent large enough to hold its entries.
        def menu_window():
            wids = x(desktop, "xdotool", "search", "--onlyvisible", "--pid", str(agent.proc.pid), "--name", "")
            sizes = [window_geometry(desktop, w) for w in wids.stdout.split()]
            screen = window_geometry(desktop, x(desktop, "xdotool", "search", "--maxdepth", "0", "--name", "")
                                     .stdout.split()[0])
            return [g for g in sizes if 100 < g[2] < screen[2] and 100 < g[3] < screen[3]]
        mx, my, mw, mh = wait_for(menu_window, what="the menu's window")[0]
        after = screenshot(desktop, "tray-menu.png")
        # Most of the menu's area changed with the click: it was not there before.
        assert changed_pixels(before, after, "%dx%d+%d+%d" % (mw, mh, mx, my)) > mw * mh // 2
    finally:
        agent.kill()
        desktop.stop()
