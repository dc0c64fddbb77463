#!/usr/bin/python3
"""The agent's memory with and without its tray: resident (RSS) and
proportional (PSS, shared pages divided among the processes that map them)
from /proc/PID/smaps_rollup, a second after the agent is ready, for

- headless: no display, so no tray module is loaded;
- sni: a desktop with a StatusNotifier host (the tests' watcher on a private
  session bus, an X server), where the StatusNotifierItem module is loaded;
- gtk-fallback: a desktop with no host and a system tray (trayer), where the
  GTK module's XEmbed icon is embedded;
- gtk-with-host: the GTK module alone where a host runs (how the tray was
  built before the StatusNotifierItem module), for comparison.

Target: PSS at most 20 MB with the tray where a host runs (sni). Exits
non-zero when the target is missed. Run through scripts/run-benchmarks."""
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "e2e"))
from agent import Agent  # noqa: E402
from desktop import Desktop  # noqa: E402
from printers import wait_for  # noqa: E402
from screen import window_geometry, x  # noqa: E402

TARGET_PSS_MB = 20
SETTLE_S = 1.0


def rollup_kib(pid):
    """{"Rss": KiB, "Pss": KiB} from smaps_rollup."""
    fields = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            name, _, rest = line.partition(":")
            if name in ("Rss", "Pss"):
                fields[name] = int(rest.split()[0])
    return fields


def maps_has(pid, name):
    with open("/proc/%d/maps" % pid) as f:
        return any(name in line for line in f)


def measure(agent, loaded, absent):
    """The agent's figures once it runs, after checking that it maps the
    libraries in loaded and none of those in absent."""
    time.sleep(SETTLE_S)
    pid = agent.proc.pid
    for name in loaded:
        if not maps_has(pid, name):
            raise SystemExit("tray_memory: %s not loaded" % name)
    for name in absent:
        if maps_has(pid, name):
            raise SystemExit("tray_memory: %s loaded" % name)
    return rollup_kib(pid)


def headless(root):
    agent = Agent(os.path.join(root, "headless"))
    agent.env.pop("DISPLAY", None)
    agent.env.pop("WAYLAND_DISPLAY", None)
    try:
        agent.start()
        return measure(agent, (), ("corvane-tray", "libglib-2.0"))
    finally:
        agent.kill()


def with_host(root, name, modules, loaded, absent):
    desktop = Desktop(os.path.join(root, name + "-desktop"))
    agent = Agent(os.path.join(root, name))
    try:
        tray = desktop.install_tray(agent, modules=modules)
        agent.start()
        tray.connect()
        return measure(agent, loaded, absent)
    finally:
        agent.kill()
        desktop.stop()


def gtk_fallback(root):
    desktop = Desktop(os.path.join(root, "fallback-desktop"), watcher=False)
    agent = Agent(os.path.join(root, "fallback"))
    try:
        desktop.install_tray(agent)
        desktop.start_system_tray()
        agent.start()
        # trayer grows to hold the embedded icon.
        trayer = wait_for(lambda: x(desktop, "xdotool", "search", "--onlyvisible", "--class", "trayer")
                          .stdout.split(), what="trayer's window")[0]
        wait_for(lambda: window_geometry(desktop, trayer)[2] >= 16, what="the icon in the tray")
        return measure(agent, ("corvane-tray-gtk.so", "libgtk-3"), ())
    finally:
        agent.kill()
        desktop.stop()


def main():
    with tempfile.TemporaryDirectory() as root:
        cases = [
            ("headless", lambda: headless(root)),
            ("sni", lambda: with_host(root, "sni", ("corvane-tray-sni.so", "corvane-tray-gtk.so"),
                                      ("corvane-tray-sni.so",), ("corvane-tray-gtk.so", "libgtk-3"))),
            ("gtk-fallback", lambda: gtk_fallback(root)),
            ("gtk-with-host", lambda: with_host(root, "gtk", ("corvane-tray-gtk.so",),
                                                ("corvane-tray-gtk.so", "libgtk-3"), ("corvane-tray-sni.so",))),
        ]
        figures = {}
        for name, run in cases:
            figures[name] = run()
            print("tray_memory: %-13s RSS %5.1f MB  PSS %5.1f MB"
                  % (name, figures[name]["Rss"] / 1024, figures[name]["Pss"] / 1024), flush=True)
    pss = figures["sni"]["Pss"] / 1024
    met = pss <= TARGET_PSS_MB
    print("tray_memory: PSS with the tray where a StatusNotifier host runs: %.1f MB (target at most %d MB): %s"
          % (pss, TARGET_PSS_MB, "met" if met else "MISSED"))
    if not met:
        raise SystemExit("tray_memory: target missed")


if __name__ == "__main__":
    main()
