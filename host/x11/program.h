// The X11 window of the Linux program: connect, make the window, start the application, run
// until closed.
#pragma once

namespace host {

/// How the X11 window runs. The product runs with the defaults; the tests' build of the program
/// sets the rest, to reach paths a desktop rarely takes.
struct X11Options {
    /// Frames go through XPutImage only, even on a local server with MIT-SHM.
    bool avoidSharedMemory = false;
    /// Every shared copy names a segment the server never attached, so that the server
    /// refuses it: for the tests of the fall-back to XPutImage.
    bool refuseSharedMemory = false;
};

/// Connects to the X server ($DISPLAY), makes the window, calls `startApplication` (which
/// registers the plug-ins and calls the application's entry) and runs until the window is
/// closed. With `printStats`, one line on stderr at exit of how much work the view layer did,
/// and of what the host saw. Returns 0 once the window is closed; throws on errors, whose
/// messages say what failed and what to do.
int runX11Window(const X11Options& options, bool printStats, void (*startApplication)());

} // namespace host
