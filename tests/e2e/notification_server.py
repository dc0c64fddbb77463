#!/usr/bin/python3
"""A desktop's notification server on the session bus
(org.freedesktop.Notifications): each Notify call is written as one JSON line
{"app": ..., "icon": ..., "summary": ..., "body": ..., "pid": the sender's
process id} to the file given as the only argument. It says it reads markup in
bodies, as most desktops' servers do."""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IFACE = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, out):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.out = out
        self.last = 0

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u", sender_keyword="sender")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout, sender=None):
        self.last += 1
        pid = self.connection.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                            "org.freedesktop.DBus", "GetConnectionUnixProcessID", "s", (sender,))
        with open(self.out, "a", encoding="utf-8") as f:
            f.write(json.dumps({"app": str(app), "icon": str(icon), "summary": str(summary),
                                "body": str(body), "pid": int(pid)}) + "\n")
        return dbus.UInt32(self.last)

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup"]

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("tests", "corvane", "1", "1.2")

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, ident):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    server = Server(bus, sys.argv[1])
    name = dbus.service.BusName(IFACE, bus)  # noqa: F841 (kept while the loop runs)
    print("ready", flush=True)
    GLib.MainLoop().run()
    del server


if __name__ == "__main__":
    main()
