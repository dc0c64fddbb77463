import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))

from agent import WINDOWS, Agent  # noqa: E402


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "windows: the test applies to corvane.exe under wine as well")


def pytest_collection_modifyitems(config, items):
    """Against corvane.exe (CORVANE_TARGET=windows) only the tests marked
    windows run: the others check what only the Linux build has (signals,
    file modes, zenity, separate data folders side by side)."""
    if not WINDOWS:
        return
    keep = [i for i in items if "windows" in i.keywords]
    config.hook.pytest_deselected(items=[i for i in items if "windows" not in i.keywords])
    items[:] = keep


@pytest.fixture
def agent(tmp_path):
    """An installed agent, not yet started; ended after the test."""
    a = Agent(tmp_path)
    yield a
    a.kill()


@pytest.fixture
def agent_factory(tmp_path):
    """Makes several independent installations (each with its own APPDATA)."""
    made = []

    def make(name):
        a = Agent(tmp_path / name)
        made.append(a)
        return a

    yield make
    for a in made:
        a.kill()


@pytest.fixture
def emulator_factory(tmp_path):
    """Starts printer emulators, on a TCP port or a serial one (state "ok"
    unless told); each is stopped by its PID after the test, and its serial
    port's name freed."""
    from printers import Emulator
    made = []

    def make(state="ok", mode=None, serial=False, baud=None):
        e = Emulator(str(tmp_path / ("printer%d" % len(made))), state=state, mode=mode, serial=serial, baud=baud)
        made.append(e)
        return e

    yield make
    for e in made:
        e.close()


@pytest.fixture
def emulator(emulator_factory):
    """One network printer emulator answering "ok"."""
    return emulator_factory()


@pytest.fixture
def cupsd(agent):
    """A private CUPS scheduler with no queues yet; the agent's environment
    points at it. Stopped by its PID after the test."""
    from printers import Cupsd
    c = Cupsd()
    agent.env.update(c.env)
    yield c
    c.stop()
