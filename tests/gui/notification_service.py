#!/usr/bin/python3
"""A desktop notification service (org.freedesktop.Notifications) for the tests, on the session
bus it is started on: dbus-run-session -- notification_service.py [--lifetime SECONDS].

Prints "ready pid=PID address=ADDRESS" once it owns the service's name, then a line for each
notification it receives: "notify", then the application's name, the icon, the summary, the
body, the urgency hint (empty when none was given) and the time-out, separated by tabs, with
tabs, line ends and backslashes written as \\t, \\n and \\\\. It ends on SIGTERM, when nobody reads
its output any more (the test has gone), or when its lifetime (default 300 s) has passed; its
session bus ends with it."""
import signal
import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


def escaped(value):
    return str(value).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def say(*words):
    print("\t".join(escaped(word) for word in words), flush=True)


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.last_id = 0

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout):
        self.last_id = replaces_id or self.last_id + 1
        urgency = hints.get("urgency")
        say("notify", app_name, app_icon, summary, body, "" if urgency is None else int(urgency), expire_timeout)
        return self.last_id

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return ["body"]

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("lg4c-test-notifications", "LG4C tests", "1.0", "1.2")

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        self.NotificationClosed(notification_id, 3)  # closed by a call

    @dbus.service.signal(INTERFACE, signature="uu")
    def NotificationClosed(self, notification_id, reason):
        pass


def main():
    lifetime = 300
    if len(sys.argv) == 3 and sys.argv[1] == "--lifetime":
        lifetime = int(sys.argv[2])
    elif len(sys.argv) != 1:
        sys.exit("usage: notification_service.py [--lifetime SECONDS]")
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    service = Notifications(bus)
    name = dbus.service.BusName(INTERFACE, bus, do_not_queue=True)
    loop = GLib.MainLoop()

    def end(*_):
        loop.quit()
        return False

    GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, end)
    GLib.timeout_add_seconds(lifetime, end)
    # A pipe whose reader has gone reports an error to its writer.
    GLib.io_add_watch(sys.stdout.fileno(), GLib.PRIORITY_DEFAULT, GLib.IO_ERR | GLib.IO_HUP, end)
    say("ready pid=%d address=%s" % (os.getpid(), os.environ["DBUS_SESSION_BUS_ADDRESS"]))
    loop.run()
    del name, service


if __name__ == "__main__":
    main()
