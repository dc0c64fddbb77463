"""Message boxes of corvane.exe under wine, seen and answered on the run's X
server (scripts/run-e2e) as a person would."""
import json
import os
import subprocess

from agent import BUILD


def message_box_texts(agent):
    """The texts inside each open box titled Corvane (its message, its
    buttons), read from the windows themselves by a small Windows program."""
    out = subprocess.run(["wine", os.path.join(BUILD, "corvane-window-texts.exe"), "Corvane"],
                         env=agent.env, capture_output=True, timeout=60)
    return [json.loads(line) for line in out.stdout.decode().splitlines() if line.strip()]


def answer_box(agent, key):
    """Under wine: waits for the agent's box on the run's X server, reads it
    back, then gives it the focus and presses key, as a person would (Return:
    the default button; N: No's access key). Returns the texts of the boxes
    that were open."""
    xdo = ["xdotool", "search", "--sync", "--onlyvisible", "--name", "^Corvane$"]
    found = subprocess.run(xdo, env=agent.env, capture_output=True, text=True, timeout=60)
    [window] = found.stdout.split()
    texts = message_box_texts(agent)
    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=agent.env, check=True)
    subprocess.run(["xdotool", "key", key], env=agent.env, check=True)
    return texts
