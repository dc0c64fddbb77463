#!/usr/bin/python3
"""Stands in for zenity: records each call and answers questions from a queue.

Every call appends its arguments as one JSON line to calls.jsonl beside this
script. A --question takes the first line of the file answers: "yes" exits 0,
anything else (or an empty queue) exits 1, as zenity does for No; a line
"sleep:SECONDS:ANSWER" keeps the box open that long first. --info exits 0,
once no file named hold is beside this script (a box the person has not
closed yet). What each box holds open is appended to fds.jsonl: the targets
of its descriptors, as /proc shows them while it runs.
"""
import fcntl
import json
import os
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
# Read before this script opens anything itself; the listing's own descriptor
# is the one that points at the listed folder.
fd_dir = "/proc/%d/fd" % os.getpid()
held = []
for fd in sorted(os.listdir(fd_dir), key=int):
    try:
        target = os.readlink(os.path.join(fd_dir, fd))
    except OSError:
        continue
    if target != fd_dir:
        held.append(target)
args = sys.argv[1:]
answer = "yes"
with open(os.path.join(here, "zenity.lock"), "a+") as lock:
    fcntl.flock(lock, fcntl.LOCK_EX)
    with open(os.path.join(here, "calls.jsonl"), "a") as calls:
        calls.write(json.dumps(args) + "\n")
    with open(os.path.join(here, "fds.jsonl"), "a") as fds:
        fds.write(json.dumps(held) + "\n")
    if "--question" in args:
        path = os.path.join(here, "answers")
        lines = []
        if os.path.exists(path):
            with open(path) as f:
                lines = [l for l in f.read().splitlines() if l.strip()]
        answer = lines[0] if lines else "no"
        with open(path, "w") as f:
            f.write("".join(l + "\n" for l in lines[1:]))

while "--info" in args and os.path.exists(os.path.join(here, "hold")):
    time.sleep(0.02)

parts = answer.split(":")
if parts[0] == "sleep":
    time.sleep(float(parts[1]))
    answer = parts[2]
sys.exit(0 if answer == "yes" else 1)
