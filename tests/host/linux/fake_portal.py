#!/usr/bin/python3
# A settings portal for tests, on the session bus: org.freedesktop.portal.Settings with one
# setting, org.freedesktop.appearance color-scheme. Version 2 answers ReadOne and Read,
# version 1 only Read. Prints "ready" once it owns its name, and "read METHOD" for each read;
# commands on standard input:
#   set N   changes the setting and sends SettingChanged
#   flood N sends N changes, dark and light in turn (dark first)
#   ping    a round trip to the last reader's connection; prints "pong" when it returns
#   fake_portal.py VALUE VERSION
import os
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
NAMESPACE = "org.freedesktop.appearance"
KEY = "color-scheme"

READ_ONE = """
    <method name="ReadOne">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>"""
XML = """<node><interface name="%s">%s
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/><arg type="s" name="key"/><arg type="v" name="value"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface></node>"""


def main():
    state = {"value": int(sys.argv[1]), "reader": None}
    version = int(sys.argv[2])
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(XML % (INTERFACE, READ_ONE if version >= 2 else ""))

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        namespace, key = parameters.unpack()
        if namespace != NAMESPACE or key != KEY:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
            return
        state["reader"] = sender
        print("read " + method, flush=True)
        value = GLib.Variant("u", state["value"])
        if method == "Read":
            value = GLib.Variant("v", value)
        invocation.return_value(GLib.Variant("(v)", (value,)))

    def on_property(connection, sender, path, interface, name):
        return GLib.Variant("u", version)

    bus.register_object(PATH, node.interfaces[0], on_call, on_property, None)

    def run(words):
        if words[:1] == ["set"]:
            state["value"] = int(words[1])
            bus.emit_signal(None, PATH, INTERFACE, "SettingChanged", GLib.Variant(
                "(ssv)", (NAMESPACE, KEY, GLib.Variant("u", state["value"]))))
        elif words[:1] == ["flood"]:
            for i in range(int(words[1])):
                state["value"] = 1 if i % 2 == 0 else 2
                bus.emit_signal(None, PATH, INTERFACE, "SettingChanged", GLib.Variant(
                    "(ssv)", (NAMESPACE, KEY, GLib.Variant("u", state["value"]))))
        elif words[:1] == ["ping"] and state["reader"]:
            bus.call_sync(state["reader"], "/", "org.freedesktop.DBus.Peer", "Ping", None, None,
                          Gio.DBusCallFlags.NONE, 10000, None)
            print("pong", flush=True)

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
            run(line.decode().split())
        return True

    def on_name(connection, name):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, on_name, None)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
    loop.run()
    return 0


sys.exit(main())
