#!/usr/bin/python3
"""Drives a running KWin over its session bus (DBUS_SESSION_BUS_ADDRESS) for the window tests.

  kwin_control.py capture OUTPUT_NAME FILE   the output's pixels, as KWin composited them, into
                                             FILE: "<width> <height>\n" then rows of 32-bit
                                             pixels (B, G, R, A), top-down, no padding
  kwin_control.py run SCRIPT_FILE            loads the script, runs it and unloads it again

Exits 0 on success; otherwise prints what failed on stderr and exits 1.
"""
import os
import sys
import threading
import time

import dbus

SCREENSHOT_PATH = "/org/kde/KWin/ScreenShot2"
SCREENSHOT_INTERFACE = "org.kde.KWin.ScreenShot2"
# QImage::Format_ARGB32 and Format_RGB32: 32-bit pixels in native byte order (B, G, R, A on
# little-endian), which is how the tests' surfaces hold them too.
NATIVE_ARGB_FORMATS = {4, 5, 6}


def fail(message):
    print("kwin_control: " + message, file=sys.stderr)
    sys.exit(1)


def read_all(fd, chunks):
    with os.fdopen(fd, "rb") as pipe:
        while True:
            chunk = pipe.read(1 << 20)
            if not chunk:
                return
            chunks.append(chunk)


def capture(bus, output_name, path):
    screenshot = dbus.Interface(bus.get_object("org.kde.KWin", SCREENSHOT_PATH),
                                SCREENSHOT_INTERFACE)
    read_end, write_end = os.pipe()
    chunks = []
    # KWin writes the pixels after answering, from another thread: read them concurrently so
    # that a large frame cannot fill the pipe and stall either side.
    reader = threading.Thread(target=read_all, args=(read_end, chunks))
    reader.start()
    try:
        results = screenshot.CaptureScreen(output_name, {"native-resolution": True,
                                                         "include-cursor": False},
                                           dbus.types.UnixFd(write_end), timeout=30)
    finally:
        os.close(write_end)
    reader.join(30)
    if reader.is_alive():
        fail("KWin did not finish writing the screenshot of " + output_name)
    data = b"".join(chunks)
    width, height = int(results["width"]), int(results["height"])
    stride, image_format = int(results["stride"]), int(results["format"])
    if results.get("type", "raw") != "raw" or image_format not in NATIVE_ARGB_FORMATS:
        fail("unexpected screenshot format %s (type %s)" % (image_format, results.get("type")))
    if len(data) < stride * height:
        fail("short screenshot: %d bytes for %dx%d, stride %d" % (len(data), width, height, stride))
    with open(path, "wb") as out:
        out.write(b"%d %d\n" % (width, height))
        for y in range(height):
            out.write(data[y * stride:y * stride + width * 4])


def run_script(bus, script_path):
    scripting = dbus.Interface(bus.get_object("org.kde.KWin", "/Scripting"),
                               "org.kde.kwin.Scripting")
    plugin = "window-test-%d-%d" % (os.getpid(), time.monotonic_ns())
    script_id = int(scripting.loadScript(os.path.abspath(script_path), plugin, signature="ss"))
    if script_id < 0:
        fail("KWin did not load the script " + script_path)
    try:
        script = dbus.Interface(bus.get_object("org.kde.KWin", "/%d" % script_id),
                                "org.kde.kwin.Script")
        script.run()
    finally:
        scripting.unloadScript(plugin)


def main(argv):
    if len(argv) < 2:
        fail("usage: kwin_control.py capture OUTPUT FILE | run SCRIPT_FILE")
    try:
        bus = dbus.SessionBus()
        if argv[1] == "capture" and len(argv) == 4:
            capture(bus, argv[2], argv[3])
        elif argv[1] == "run" and len(argv) == 3:
            run_script(bus, argv[2])
        else:
            fail("unknown command: " + " ".join(argv[1:]))
    except dbus.DBusException as error:
        fail("%s failed: %s" % (argv[1], error))


if __name__ == "__main__":
    main(sys.argv)
