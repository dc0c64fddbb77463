import os
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))

from agent import Agent  # noqa: E402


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
