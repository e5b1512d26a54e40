#!/usr/bin/python3
# Whoever owns org.a11y.Bus on a session where the accessibility bus launcher is not running, for
# tests: org.a11y.Status says accessibility is on (IsEnabled), and org.a11y.Bus.GetAddress gives
# the address on the command line. Prints "ready" once it owns the name, and "address given N"
# once the Nth GetAddress reply has left for the bus. Commands on standard input:
#   toggle  says accessibility went off, then on again (PropertiesChanged of IsEnabled)
#   fake_a11y_bus.py ADDRESS
import os
import sys

from gi.repository import Gio, GLib

NAME = "org.a11y.Bus"
PATH = "/org/a11y/bus"
STATUS = "org.a11y.Status"
XML = """<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" name="address" direction="out"/></method>
  </interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="readwrite"/>
    <property name="ScreenReaderEnabled" type="b" access="readwrite"/>
  </interface>
</node>"""


def main():
    address = sys.argv[1]
    given = [0]
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(XML)

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        invocation.return_value(GLib.Variant("(s)", (address,)))
        # The reply is on the bus before the line is printed: a round trip the test starts
        # afterwards reaches the program after it.
        connection.flush_sync(None)
        given[0] += 1
        print("address given %d" % given[0], flush=True)

    def on_property(connection, sender, path, interface, name):
        return GLib.Variant("b", name == "IsEnabled")

    bus.register_object(PATH, node.interfaces[0], on_call, None, None)
    bus.register_object(PATH, node.interfaces[1], None, on_property, None)

    def set_enabled(value):
        bus.emit_signal(None, PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                        GLib.Variant("(sa{sv}as)",
                                     (STATUS, {"IsEnabled": GLib.Variant("b", value)}, [])))

    pending = [b""]

    def on_input(channel, condition):
        # Whole lines only: a write may bring several, or part of one.
        data = os.read(sys.stdin.fileno(), 4096)
        if not data:
            loop.quit()
            return False
        pending[0] += data
        *lines, pending[0] = pending[0].split(b"\n")
        for line in lines:
            if line.strip() == b"toggle":
                set_enabled(False)
                set_enabled(True)
        return True

    def on_name(connection, name):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, on_name, None)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
    loop.run()
    return 0


sys.exit(main())
