"""A desktop session of the tests' own: an X server (Xvfb), a private D-Bus
session bus, a StatusNotifier watcher and a notification server, each started
as a child process and stopped by its PID. The tray client reads and clicks an item's exported menu
the way a panel does (com.canonical.dbusmenu)."""
import json
import os
import shutil
import subprocess
import time

import dbus

from agent import BUILD
from printers import wait_for

HERE = os.path.dirname(os.path.abspath(__file__))
# The StatusNotifierItem's, loaded where a StatusNotifier host runs, and the
# GTK one (an XEmbed icon) for desktops without one.
TRAY_MODULES = ("corvane-tray-sni.so", "corvane-tray-gtk.so")


def _stop(proc):
    if proc is not None and proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Desktop:
    """bus: a session bus (wine's programs need none); watcher: a
    StatusNotifier watcher on it; host: whether that watcher says a host (a
    panel showing the items) is registered."""

    def __init__(self, folder, watcher=True, bus=True, host=True):
        self.folder = str(folder)
        os.makedirs(self.folder, exist_ok=True)
        self.procs = []
        self.items_path = os.path.join(self.folder, "items.jsonl")
        self.notifications_path = os.path.join(self.folder, "notifications.jsonl")
        self.host = host
        try:
            self.display = self._start_xvfb()
            self.env = {"DISPLAY": self.display, "NO_AT_BRIDGE": "1",
                        "XDG_CONFIG_HOME": os.path.join(self.folder, "config"), "GDK_BACKEND": "x11"}
            if bus:
                self.bus_address = self._start_bus()
                self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
            if bus and watcher:
                self._start_watcher()
            if bus:
                self._start_notification_server()
        except BaseException:
            self.stop()
            raise

    def _spawn(self, args, **kw):
        proc = subprocess.Popen(args, stdin=subprocess.DEVNULL, **kw)
        self.procs.append(proc)
        return proc

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write_fd), "-nolisten", "tcp", "-screen", "0", "800x600x24"],
                    pass_fds=(write_fd,), stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as r:
            number = r.readline().strip()
        assert number, "Xvfb did not start"
        return ":" + number

    def _start_bus(self):
        proc = self.bus_proc = self._spawn(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                           stdout=subprocess.PIPE, text=True)
        address = proc.stdout.readline().strip()
        assert address, "dbus-daemon did not start"
        return address

    def _start_watcher(self):
        env = dict(os.environ, **self.env)
        proc = self.watcher_proc = self._spawn(
            ["/usr/bin/python3", os.path.join(HERE, "sni_watcher.py"), self.items_path]
            + ([] if self.host else ["--no-host"]),
            env=env, stdout=subprocess.PIPE, text=True)
        assert proc.stdout.readline().strip() == "ready"

    def restart_watcher(self):
        """Ends the StatusNotifier watcher, as a panel that exits does, and
        starts a new one, which knows of no item."""
        _stop(self.watcher_proc)
        self.procs.remove(self.watcher_proc)
        self._start_watcher()

    def stop_bus(self):
        """Ends the session bus under every program on it."""
        _stop(self.bus_proc)

    def start_system_tray(self):
        """A system tray (trayer) at the top left, which embeds XEmbed icons."""
        self._spawn(["trayer", "--edge", "top", "--align", "left", "--widthtype", "request",
                     "--height", "32", "--tint", "0xffffff", "--transparent", "false", "--expand", "true",
                     "--SetDockType", "true"],
                    env=dict(os.environ, **self.env), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def _start_notification_server(self):
        env = dict(os.environ, **self.env)
        proc = self._spawn(["/usr/bin/python3", os.path.join(HERE, "notification_server.py"),
                            self.notifications_path], env=env, stdout=subprocess.PIPE, text=True)
        assert proc.stdout.readline().strip() == "ready"

    def items(self):
        """Every registration with the watcher so far, oldest first."""
        try:
            with open(self.items_path) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def notifications(self):
        """Every notification shown on this desktop so far, oldest first."""
        try:
            with open(self.notifications_path, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def install_tray(self, agent, modules=TRAY_MODULES):
        """Puts the tray modules and their icons beside the agent, gives it this
        session, and returns a client for its tray."""
        for module in modules:
            shutil.copy2(os.path.join(BUILD, module), agent.exe_dir)
        if os.path.isdir(os.path.join(BUILD, "icons")):
            shutil.copytree(os.path.join(BUILD, "icons"), os.path.join(agent.exe_dir, "icons"),
                            dirs_exist_ok=True)
        agent.env.update(self.env)
        return TrayClient(self, agent)

    def stop(self):
        for proc in reversed(self.procs):
            _stop(proc)
        self.procs = []


def wait_for_quietly(check, timeout):
    """Polls check() for up to timeout seconds; returns its last value."""
    deadline = time.monotonic() + timeout
    while not check():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.05)
    return True


def _plain(value):
    """dbus values as plain Python ones."""
    if isinstance(value, (dbus.Boolean,)):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.Int16, dbus.Byte)):
        return int(value)
    if isinstance(value, dbus.String):
        return str(value)
    if isinstance(value, (dbus.Array, list)):
        return [_plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): _plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Struct, tuple)):
        return tuple(_plain(v) for v in value)
    return value


class Entry:
    """One entry of an exported menu, with the properties a panel reads."""

    def __init__(self, node):
        ident, props, children = node
        self.id = int(ident)
        props = _plain(props)
        self.label = props.get("label", "")
        self.enabled = props.get("enabled", True)
        self.visible = props.get("visible", True)
        self.type = props.get("type", "standard")
        self.toggle_type = props.get("toggle-type", "")
        self.toggle_state = props.get("toggle-state", 0)
        self.children = [Entry(c) for c in children]

    def shown(self):
        """The visible children, separators as "-"."""
        return ["-" if c.type == "separator" else c.label for c in self.children if c.visible]

    def find(self, label):
        for c in self.children:
            if c.label == label and c.visible:
                return c
            found = c.find(label)
            if found is not None:
                return found
        return None


class TrayClient:
    """Reads and clicks the agent's tray as a panel would."""

    def __init__(self, desktop, agent):
        self.desktop = desktop
        self.agent = agent
        self.bus = None
        self.item = None

    def connect(self, timeout=15):
        """Waits until the agent's item registers with the watcher."""
        self.bus = dbus.bus.BusConnection(self.desktop.bus_address)
        pid = self.agent.proc.pid

        def mine():
            try:
                with open(self.desktop.items_path) as f:
                    items = [json.loads(line) for line in f if line.strip()]
            except FileNotFoundError:
                return None
            for it in reversed(items):
                try:
                    owner = self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s",
                                                   (it["service"],))
                    if int(owner) != pid:
                        continue
                    self.item = it
                    # Shown once its menu is built and answers clicks.
                    return it if self.prop("Status") == "Active" else None
                except dbus.DBusException:
                    continue
            return None
        try:
            self.item = wait_for(mine, timeout=timeout, what="tray item of the agent")
        except AssertionError as e:
            items = open(self.desktop.items_path).read() if os.path.exists(self.desktop.items_path) else ""
            raise AssertionError("%s; registered: %r; agent pid %d; stderr: %s"
                                 % (e, items, pid, self.agent.stderr()[-1000:])) from None
        return self

    def prop(self, name):
        obj = self.bus.get_object(self.item["service"], self.item["path"])
        return _plain(obj.Get("org.kde.StatusNotifierItem", name, dbus_interface=dbus.PROPERTIES_IFACE))

    def _menu(self):
        obj = self.bus.get_object(self.item["service"], str(self.prop("Menu")))
        return dbus.Interface(obj, "com.canonical.dbusmenu")

    def layout(self):
        _, root = self._menu().GetLayout(0, -1, dbus.Array([], signature="s"))
        return Entry(root)

    def click(self, label, missing_ok=False):
        entry = self.layout().find(label)
        if entry is None and missing_ok:
            return
        assert entry is not None, "no entry %r in %r" % (label, self.layout().shown())
        try:
            self._menu().Event(entry.id, "clicked", dbus.Int32(0, variant_level=1),
                               dbus.UInt32(int(time.monotonic() * 1000) & 0xFFFFFFFF))
        except dbus.DBusException as e:
            # "Salir" may end the agent before it answers the click.
            if e.get_dbus_name() != "org.freedesktop.DBus.Error.NoReply":
                raise

    def click_until(self, label, done, timeout=20, settle=1.5):
        """Clicks label, as a person would again, until done() holds. A click
        that comes while the agent is still finishing an earlier one (its
        effect may show a moment before it waits again) is dropped by design;
        settle is how long a click's effect is given to show before the next."""
        def attempt():
            if done():
                return True
            self.click(label, missing_ok=True)
            return wait_for_quietly(done, settle)
        return wait_for(attempt, timeout=timeout, step=0, what="%r to take effect" % label)

    def notifications(self):
        """The bodies of the agent's notifications, oldest first."""
        return [n["body"] for n in self.desktop.notifications() if n["pid"] == self.agent.proc.pid]

    def wait_notification(self, body, timeout=20):
        return wait_for(lambda: body in self.notifications(), timeout=timeout,
                        what="the notification %r (shown: %r)" % (body, self.notifications()))

    def wait_layout(self, check, timeout=10, what="menu"):
        return wait_for(lambda: check(self.layout()), timeout=timeout, what=what)
