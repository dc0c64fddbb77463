#!/usr/bin/python3
"""Start-up benchmark: time from exec to the first /status answer, and the
agent's resident memory when idle. Run through scripts/run-benchmarks (inside a
network namespace of its own, so ports 8765..8769 are free). With
CORVANE_TARGET=windows it measures corvane.exe under an already running wine
server, whose process's resident memory is the program's working set."""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from agent import WINDOWS, Agent  # noqa: E402

RUNS = 20
LABEL = "startup (corvane.exe under wine)" if WINDOWS else "startup"
REQUEST = b"GET /status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"


def first_answer_ms(agent):
    start = time.perf_counter()
    with open(os.devnull, "wb") as null:
        agent.proc = subprocess.Popen(agent.command, env=agent.env, cwd=agent.root,
                                      stdout=null, stderr=null, stdin=subprocess.DEVNULL)
    while True:
        try:
            with socket.create_connection(("127.0.0.1", 8765), timeout=1) as s:
                s.sendall(REQUEST)
                if s.recv(64).startswith(b"HTTP/1.1 200"):
                    return (time.perf_counter() - start) * 1000
        except OSError:
            time.sleep(0.0005)


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def tray_rss_kib(root):
    """Idle memory with the tray shown: an X server, a session bus and a
    StatusNotifier watcher of the benchmark's own, as the tray tests run them."""
    from desktop import Desktop
    desktop = Desktop(os.path.join(root, "desktop"))
    try:
        agent = Agent(os.path.join(root, "tray"))
        tray = desktop.install_tray(agent)
        agent.start()
        tray.connect()
        time.sleep(1.0)
        rss = rss_kib(agent.proc.pid)
        agent.stop()
        return rss
    finally:
        desktop.stop()


def main():
    times = []
    with tempfile.TemporaryDirectory() as root:
        agent = Agent(root)
        for _ in range(RUNS):
            times.append(first_answer_ms(agent))
            agent.stop()
        agent.start()
        time.sleep(1.0)
        rss = rss_kib(agent.proc.pid)
        agent.stop()
    print("%s: time to first /status answer: median %.1f ms, max %.1f ms over %d runs"
          % (LABEL, statistics.median(times), max(times), RUNS))
    print("%s: resident memory when idle: %.1f MB (%d KiB)" % (LABEL, rss / 1024, rss))
    if LABEL == "startup" and shutil.which("Xvfb") and shutil.which("dbus-daemon"):
        with tempfile.TemporaryDirectory() as root:
            rss = tray_rss_kib(root)
        print("%s: resident memory when idle with the tray: %.1f MB (%d KiB)" % (LABEL, rss / 1024, rss))


if __name__ == "__main__":
    main()
