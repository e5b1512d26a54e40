#!/usr/bin/python3
# Walks the accessible objects of the application of one process the way a screen reader
# does, through the AT-SPI client library, and prints them one object a line.
#   atspi_walk.py PID
import sys

import pyatspi

LAYERS = {pyatspi.LAYER_WINDOW: "window", pyatspi.LAYER_WIDGET: "widget"}


def extents(component, coordinates):
    box = component.getExtents(coordinates)
    return "%d,%d %dx%d" % (box.x, box.y, box.width, box.height)


def describe(accessible):
    line = '%s "%s"' % (accessible.getRoleName(), accessible.name)
    if accessible.getRoleName() == "application":
        line += " toolkit=%s version=%s" % (accessible.toolkitName, accessible.toolkitVersion)
    attributes = accessible.getAttributes()
    if attributes:
        line += " " + " ".join(sorted(attributes))
    states = sorted(pyatspi.stateToString(state) for state in accessible.getState().getStates())
    if states:
        line += " states=" + ",".join(states)
    interfaces = accessible.get_interfaces()
    if "Component" in interfaces:
        component = accessible.queryComponent()
        line += " window=" + extents(component, pyatspi.WINDOW_COORDS)
        line += " screen=" + extents(component, pyatspi.DESKTOP_COORDS)
        line += " layer=" + LAYERS.get(component.getLayer(), str(component.getLayer()))
    if "Text" in interfaces:
        text = accessible.queryText()
        line += ' text="%s" characters=%d' % (text.getText(0, -1), text.characterCount)
    return line


def walk(accessible, depth, lines):
    lines.append("  " * depth + describe(accessible))
    for index in range(accessible.childCount):
        walk(accessible.getChildAtIndex(index), depth + 1, lines)


def main():
    pid = int(sys.argv[1])
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == pid:
            lines = []
            walk(application, 0, lines)
            print("\n".join(lines))
            return 0
    print("no application of process %d on the desktop" % pid, file=sys.stderr)
    return 1


sys.exit(main())
