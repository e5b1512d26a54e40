// The Linux program's choice of display server, and its one place for reporting errors.
#include "host/linux_program/program.h"

#include "program_name.h"
#ifdef UI_HAVE_WAYLAND
#include "host/wayland/program.h"
#endif

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace host {
namespace {

int run(const ProgramOptions& options, void (*startApplication)())
{
#ifdef UI_HAVE_WAYLAND
    auto wayland = connectToSessionCompositor();
    if (wayland.connection)
        return runWaylandWindow(
            std::move(wayland.connection), options.printStats, startApplication);
    // A compositor that was named but does not answer leaves the X server, where there is one.
    const char* display = std::getenv("DISPLAY");
    if (!wayland.failure.empty() && (display == nullptr || *display == '\0'))
        throw std::runtime_error(wayland.failure);
#endif
    return runX11Window(options.x11, options.printStats, startApplication);
}

} // namespace

int runProgram(const ProgramOptions& options, void (*startApplication)())
{
    try {
        return run(options, startApplication);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", ui::programName, error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: stopped by an unknown error\n", ui::programName);
    }
    return 1;
}

} // namespace host
