#!/usr/bin/env python3
"""A desktop notification server that records what it is asked.

  notification_server.py LOG [markup]

Owns org.freedesktop.Notifications on the session bus of
DBUS_SESSION_BUS_ADDRESS, prints "ready" once it does, and appends one JSON
line per call to LOG: {"call": "Notify", "app", "replaces", "icon",
"summary", "body", "timeout", "id", "at"} or {"call": "CloseNotification",
"id", "at"}; "at" is the monotonic clock in seconds. With "markup" it says
it reads markup in the body. Ends with its parent.
"""
import json
import os
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

IFACE = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, log):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.log = log
        self.last = 0

    def write(self, row):
        row["at"] = time.monotonic()
        with open(self.log, "a") as f:
            f.write(json.dumps(row) + "\n")

    @dbus.service.method(IFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app, replaces, icon, summary, body, actions, hints, timeout):
        if replaces:
            given = int(replaces)
        else:
            self.last += 1
            given = self.last
        self.write({"call": "Notify", "app": str(app), "replaces": int(replaces), "icon": str(icon),
                    "summary": str(summary), "body": str(body), "timeout": int(timeout), "id": given})
        return dbus.UInt32(given)

    @dbus.service.method(IFACE, in_signature="u", out_signature="")
    def CloseNotification(self, given):
        self.write({"call": "CloseNotification", "id": int(given)})
        self.NotificationClosed(given, dbus.UInt32(3))

    @dbus.service.signal(IFACE, signature="uu")
    def NotificationClosed(self, given, reason):
        pass

    @dbus.service.method(IFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body", "body-markup"] if len(sys.argv) > 2 and sys.argv[2] == "markup" else ["body"]

    @dbus.service.method(IFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("recorder", "tests", "1", "1.2")


def main():
    parent = os.getppid()
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(IFACE, bus, do_not_queue=True)
    server = Server(bus, sys.argv[1])
    print("ready", flush=True)
    loop = GLib.MainLoop()

    def watch():
        if os.getppid() != parent:
            loop.quit()
        return True

    GLib.timeout_add(200, watch)
    loop.run()
    del name, server


if __name__ == "__main__":
    main()
