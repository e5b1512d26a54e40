#!/usr/bin/python3
# A settings portal for tests, on the session bus: org.freedesktop.portal.Settings with the
# settings it is given, org.freedesktop.appearance color-scheme (a uint32) and any others, each
# with its own D-Bus type. Version 2 answers ReadOne and Read, version 1 only Read; a setting it
# does not have is org.freedesktop.portal.Error.NotFound.
#   fake_portal.py VALUE VERSION [--setting NAMESPACE KEY TYPE TEXT]... [--hold]
# VALUE is color-scheme's value, "-" for none. TYPE is a D-Bus signature and TEXT the value in
# GVariant's text form ("d 1.5", "s 'large'", "v <1.5>" for a value inside one more variant).
# With --hold the reads wait for "answer" before they are answered.
#
# Prints "ready" once it owns its name (it waits in the queue for it while another portal has
# it), and "read METHOD NAMESPACE KEY" for each read, found or not. Commands on standard input:
#   set N         changes color-scheme to N and sends SettingChanged
#   flood N       sends N changes of color-scheme, dark and light in turn (dark first)
#   change NAMESPACE KEY TYPE TEXT
#                 changes that setting (adding it if new) and sends SettingChanged
#   answer        answers the reads held so far, with the values they have now
#   release       gives up the name; prints "released"
#   ping [TAG]    a round trip to the last reader's connection; prints "pong" (and TAG) when it
#                 returns
import os
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
INTERFACE = "org.freedesktop.portal.Settings"
APPEARANCE = ("org.freedesktop.appearance", "color-scheme")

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


def parse_value(signature, text):
    return GLib.Variant.parse(GLib.VariantType.new(signature), text, None, None)


def main():
    arguments = sys.argv[1:]
    settings = {}
    if arguments[0] != "-":
        settings[APPEARANCE] = GLib.Variant("u", int(arguments[0]))
    version = int(arguments[1])
    hold = False
    rest = arguments[2:]
    while rest:
        if rest[0] == "--setting":
            namespace, key, signature, text = rest[1:5]
            settings[(namespace, key)] = parse_value(signature, text)
            rest = rest[5:]
        elif rest[0] == "--hold":
            hold = True
            rest = rest[1:]
        else:
            sys.exit("fake_portal.py: unknown argument " + rest[0])

    state = {"reader": None, "held": []}
    loop = GLib.MainLoop()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    node = Gio.DBusNodeInfo.new_for_xml(XML % (INTERFACE, READ_ONE if version >= 2 else ""))

    def answer(method, namespace, key, invocation):
        value = settings.get((namespace, key))
        if value is None:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "no such setting")
            return
        if method == "Read":
            value = GLib.Variant("v", value)
        invocation.return_value(GLib.Variant("(v)", (value,)))

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        namespace, key = parameters.unpack()
        state["reader"] = sender
        print("read %s %s %s" % (method, namespace, key), flush=True)
        if hold:
            state["held"].append((method, namespace, key, invocation))
        else:
            answer(method, namespace, key, invocation)

    def on_property(connection, sender, path, interface, name):
        return GLib.Variant("u", version)

    bus.register_object(PATH, node.interfaces[0], on_call, on_property, None)

    def change(namespace, key, value):
        settings[(namespace, key)] = value
        bus.emit_signal(None, PATH, INTERFACE, "SettingChanged",
                        GLib.Variant("(ssv)", (namespace, key, value)))

    def run(line):
        words = line.split()
        if words[:1] == ["set"]:
            change(*APPEARANCE, GLib.Variant("u", int(words[1])))
        elif words[:1] == ["flood"]:
            for i in range(int(words[1])):
                change(*APPEARANCE, GLib.Variant("u", 1 if i % 2 == 0 else 2))
        elif words[:1] == ["change"]:
            # The value's text may hold spaces: everything after the type.
            _, namespace, key, signature, text = line.split(None, 4)
            change(namespace, key, parse_value(signature, text))
        elif words[:1] == ["answer"]:
            held, state["held"] = state["held"], []
            for read in held:
                answer(*read)
        elif words[:1] == ["release"]:
            bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "ReleaseName", GLib.Variant("(s)", (NAME,)), None,
                          Gio.DBusCallFlags.NONE, 10000, None)
            print("released", flush=True)
        elif words[:1] == ["ping"] and state["reader"]:
            bus.call_sync(state["reader"], "/", "org.freedesktop.DBus.Peer", "Ping", None, None,
                          Gio.DBusCallFlags.NONE, 10000, None)
            print(" ".join(["pong"] + words[1:2]), flush=True)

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
            run(line.decode())
        return True

    def on_name(connection, name):
        print("ready", flush=True)

    Gio.bus_own_name_on_connection(bus, NAME, Gio.BusNameOwnerFlags.NONE, on_name, None)
    GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, on_input)
    loop.run()
    return 0


sys.exit(main())
