"""Which tray module the agent loads, and what its tray does when the desktop
changes under it. Where a StatusNotifier host runs it is the StatusNotifierItem
module, which maps no GTK; elsewhere the GTK module, whose XEmbed icon
test_tray_screen.py looks at; with neither, no tray. Real X servers and
session buses (tests/e2e/desktop.py)."""
import os

import pytest

from agent import http_get
from desktop import Desktop, wait_for_quietly
from printers import wait_for
from wsclient import call, connect, run

SNI = "corvane-tray-sni.so"
GTK = "corvane-tray-gtk.so"


def mapped(agent):
    with open("/proc/%d/maps" % agent.proc.pid) as f:
        return f.read()


@pytest.fixture
def desktop_factory(tmp_path):
    made = []

    def make(**kw):
        d = Desktop(tmp_path / ("desktop%d" % len(made)), **kw)
        made.append(d)
        return d
    yield make
    for d in made:
        d.stop()


@pytest.mark.parametrize("watcher, host, loaded, absent", [
    (True, True, [SNI], [GTK, "libgtk-3"]),  # a panel shows items: no GTK
    (True, False, [GTK, "libgtk-3"], []),    # a watcher whose panel has not come
    (False, False, [GTK, "libgtk-3"], []),   # no watcher at all: the XEmbed icon
])
def test_the_module_follows_the_status_notifier_host(agent, desktop_factory, watcher, host, loaded, absent):
    desktop = desktop_factory(watcher=watcher, host=host)
    tray = desktop.install_tray(agent)
    agent.start()
    if host:
        tray.connect()
    maps = mapped(agent)
    assert [name for name in loaded if name not in maps] == []
    assert [name for name in absent if name in maps] == []


@pytest.mark.parametrize("modules, watcher, unmapped", [
    ((), True, ["corvane-tray", "libglib-2.0"]),  # no module beside the agent
    ("broken", True, ["libglib-2.0"]),            # files that are no libraries
    ((SNI,), False, [GTK, "libgtk-3"]),           # only the module that needs a host, and none runs
])
def test_without_a_module_that_makes_a_tray_the_agent_serves_without_one(agent, desktop_factory, modules,
                                                                          watcher, unmapped):
    desktop = desktop_factory(watcher=watcher)
    desktop.install_tray(agent, modules=() if modules == "broken" else modules)
    if modules == "broken":
        for name in (SNI, GTK):
            with open(os.path.join(agent.exe_dir, name), "w") as f:
                f.write("not a library\n")
    agent.start()
    maps = mapped(agent)
    assert [name for name in unmapped if name in maps] == []
    # A first start with a tray says it is ready; without one nobody is told.
    assert not wait_for_quietly(desktop.notifications, 3), desktop.notifications()
    assert http_get(agent.port)[0] == 200
    assert agent.stop() == 0
    assert desktop.items() == []


def test_the_item_registers_again_with_a_watcher_that_comes_back(agent, desktop_factory):
    desktop = desktop_factory()
    tray = desktop.install_tray(agent)
    agent.start()
    tray.connect()
    first = tray.item
    desktop.restart_watcher()
    # The new watcher knows nothing of the item until it registers again.
    wait_for(lambda: [it for it in desktop.items() if it["service"] == first["service"]][1:],
             what="a second registration")
    tray.connect()
    assert tray.item == first
    assert tray.layout().find("Salir") is not None


@pytest.mark.parametrize("watcher", [True, False], ids=["sni", "gtk"])
def test_the_agent_outlives_its_session_bus(agent, desktop_factory, watcher):
    desktop = desktop_factory(watcher=watcher)
    tray = desktop.install_tray(agent)
    agent.start()
    if watcher:
        tray.connect()
    desktop.stop_bus()
    # The tray goes on changing with no bus to tell: a job that waits makes
    # the queue's entry and the tooltip change.
    dead = {"host": "127.0.0.1", "port": 9}

    async def job():
        ws, _ = await connect(agent.port)
        await call(ws, "print", {"printer": dead, "data": [{"data": "JOB\n"}]}, timeout=15)
        await ws.close()
    run(job())
    assert not wait_for_quietly(lambda: agent.proc.poll() is not None, 4), agent.stderr()[-1000:]
    assert http_get(agent.port)[0] == 200
    assert agent.stop() == 0
