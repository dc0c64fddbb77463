#!/usr/bin/python3
"""A minimal StatusNotifierWatcher on the session bus, as a desktop panel runs
one: items register with it, and each registration is written as one JSON
line {"service": unique bus name, "path": object path} to the file given as
the first argument. It says a host is present, so items do not fall back to an
XEmbed icon; with --no-host as the second argument it says none is, as a
watcher does while its panel has not started yet."""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IFACE = "org.kde.StatusNotifierWatcher"


class Watcher(dbus.service.Object):
    def __init__(self, bus, out, host):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.out = out
        self.host = host
        self.items = []

    @dbus.service.method(IFACE, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        path = service if service.startswith("/") else "/StatusNotifierItem"
        name = sender if service.startswith("/") else service
        self.items.append(name + path)
        with open(self.out, "a") as f:
            f.write(json.dumps({"service": name, "path": path}) + "\n")
        self.StatusNotifierItemRegistered(name + path)

    @dbus.service.method(IFACE, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(IFACE, signature="s")
    def StatusNotifierItemRegistered(self, item):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "IsStatusNotifierHostRegistered": dbus.Boolean(self.host),
            "ProtocolVersion": dbus.Int32(0),
            "RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
        }


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus, sys.argv[1], sys.argv[2:] != ["--no-host"])
    name = dbus.service.BusName(IFACE, bus)  # noqa: F841 (kept while the loop runs)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del watcher


if __name__ == "__main__":
    main()
