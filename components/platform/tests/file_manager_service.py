#!/usr/bin/env python3
"""A file manager on a private session bus, for the show_file tests.

  dbus-run-session -- python3 file_manager_service.py FOLDER

Owns org.freedesktop.FileManager1, prints the bus address once it does, and
appends one JSON line per ShowItems call to FOLDER/calls: {"uris": [...],
"startup": "..."}. While FOLDER/refuse exists it answers with an error.
Ends with its parent, or once FOLDER/stop exists.
"""
import json
import os
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

FOLDER = sys.argv[1]
IFACE = "org.freedesktop.FileManager1"


class FileManager(dbus.service.Object):
    @dbus.service.method(IFACE, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup):
        if os.path.exists(os.path.join(FOLDER, "refuse")):
            raise dbus.exceptions.DBusException("refused for the test", name=IFACE + ".Error.Refused")
        with open(os.path.join(FOLDER, "calls"), "a") as f:
            f.write(json.dumps({"uris": [str(u) for u in uris], "startup": str(startup)}) + "\n")


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(IFACE, bus)
    FileManager(bus, "/org/freedesktop/FileManager1")
    loop = GLib.MainLoop()

    parent = os.getppid()

    def watch_parent():
        if os.getppid() != parent or os.path.exists(os.path.join(FOLDER, "stop")):
            loop.quit()
        return True

    GLib.timeout_add(200, watch_parent)
    print(os.environ["DBUS_SESSION_BUS_ADDRESS"], flush=True)
    loop.run()
    del name


main()
