// The Linux program: the window on the session's Wayland compositor where there is one, else
// on its X server; the application started in it; run until it is closed.
#pragma once

#include "host/x11/program.h"

namespace host {

/// How the program runs. The product runs with the defaults; the tests' build of it sets
/// the rest, to reach paths a desktop rarely takes.
struct ProgramOptions {
    /// For the X11 window only.
    X11Options x11;
    /// At exit, lines on stderr of how much work the view layer did and of what the host
    /// saw: for tests that check that nothing happened without a cause.
    bool printStats = false;
};

/// Runs the program with `options`; `startApplication` registers the plug-ins and calls the
/// application's entry once the window exists. Wayland comes first where the session names a
/// compositor (WAYLAND_DISPLAY or WAYLAND_SOCKET, or the default socket where there is no X
/// display either); X11 otherwise, or where that compositor cannot be reached. Returns the
/// process's exit status: 0 when the window was closed, 1 after an error, which has been
/// reported on stderr in one line.
int runProgram(const ProgramOptions& options, void (*startApplication)());

} // namespace host
