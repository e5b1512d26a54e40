#!/usr/bin/python3
# Listens, as a screen reader does, for the window and focus events of one process's
# application, and prints each as it comes: "TYPE "SOURCE" DETAIL1". Prints "ready" once
# listening, and ends after COUNT events, or after 20 seconds.
#   atspi_events.py PID COUNT
import sys

import pyatspi
from gi.repository import GLib

EVENTS = ("window:activate", "window:deactivate", "object:state-changed:active")


def main():
    pid = int(sys.argv[1])
    count = int(sys.argv[2])
    seen = []

    def on_event(event):
        if event.source.get_process_id() != pid:
            return
        print('%s "%s" %d' % (event.type, event.source.name, event.detail1), flush=True)
        seen.append(event)
        if len(seen) >= count:
            pyatspi.Registry.stop()

    def ready():
        # A call to the registry after the listeners' match rules: the bus has taken them.
        pyatspi.Registry.getDesktop(0).childCount
        print("ready", flush=True)
        return False

    pyatspi.Registry.registerEventListener(on_event, *EVENTS)
    GLib.idle_add(ready)
    GLib.timeout_add_seconds(20, lambda: pyatspi.Registry.stop() or False)
    pyatspi.Registry.start()
    return 0 if len(seen) >= count else 1


sys.exit(main())
