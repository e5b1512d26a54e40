// The X11 build's program: connect, make the window, start the application, run until closed.
#pragma once

namespace host {

/// How the program runs. The product runs with the defaults; the tests' build of it sets
/// the rest, to reach paths a desktop rarely takes.
struct ProgramOptions {
    /// Frames go through XPutImage only, even on a local server with MIT-SHM.
    bool avoidSharedMemory = false;
    /// Every shared copy names a segment the server never attached, so that the server
    /// refuses it: for the tests of the fall-back to XPutImage.
    bool refuseSharedMemory = false;
    /// At exit, one line on stderr of how much work the view layer did and one of what the
    /// host saw: for tests that check that nothing happened without a cause.
    bool printStats = false;
};

/// Runs the program with `options`; `startApplication` registers the plug-ins and calls the
/// application's entry once the window exists. Returns the process's exit status: 0 when
/// the window was closed, 1 after an error, which has been reported on stderr.
int runProgram(const ProgramOptions& options, void (*startApplication)());

} // namespace host
