// The Linux program's window on a Wayland compositor: finding the compositor, running the
// window, and the tests' stats.
#include "host/wayland/program.h"

#include "host/wayland/wayland_connection.h"
#include "host/wayland/wayland_host.h"
#include "program_name.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <wayland-client.h>

namespace host {
namespace {

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

void printWaylandStats(WaylandHost& window)
{
    std::fprintf(stderr, "%s: frame stats: %s\n", ui::programName,
        window.binding().stats().describe().c_str());
    const auto& surface = window.binding().surface();
    const auto logical = window.logicalSize();
    std::fprintf(stderr,
        "%s: wayland stats: scale=%g buffer=%dx%d logical=%dx%d decorations=%s configures=%d "
        "slots=%d\n",
        ui::programName, window.binding().metrics().scale, surface.width(), surface.height(),
        logical.width, logical.height, window.decorations(), window.stats().configures,
        window.bufferSlots());
}

} // namespace

CompositorConnection connectToSessionCompositor()
{
    const char* socket = std::getenv("WAYLAND_SOCKET");
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const bool named = isSet(socket) || isSet(name);
    std::string shownName = isSet(name) ? name : "wayland-0";
    if (isSet(socket))
        shownName = std::string("WAYLAND_SOCKET=") + socket;
    if (!named) {
        // Not a Wayland session, unless it has no X display either and the default socket is
        // there: that is where libwayland looks.
        if (isSet(std::getenv("DISPLAY")) || !isSet(runtime))
            return {};
        struct stat info { };
        if (stat((std::string(runtime) + "/wayland-0").c_str(), &info) != 0
            || !S_ISSOCK(info.st_mode))
            return {};
    }
    if (!isSet(socket) && isSet(name) && name[0] != '/' && !isSet(runtime)) {
        return { nullptr,
            "WAYLAND_DISPLAY is \"" + shownName
                + "\" but XDG_RUNTIME_DIR, the folder its socket is in, is unset: set it (or "
                  "WAYLAND_DISPLAY to the socket's full path)" };
    }
    // libwayland's own messages would go to stderr: they are kept for the error that ends the
    // program instead.
    captureWaylandLog();
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        const int code = errno;
        return { nullptr,
            "cannot connect to the Wayland compositor \"" + shownName + "\" (" + std::strerror(code)
                + "): run the program inside the desktop session, or unset WAYLAND_DISPLAY to "
                  "use X11" };
    }
    return { std::make_unique<WaylandConnection>(display, shownName), "" };
}

int runWaylandWindow(
    std::unique_ptr<WaylandConnection> connection, bool printStats, void (*startApplication)())
{
    // A compositor that goes while a request is being written ends in the lost-connection
    // message, not in a silent SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    WaylandHost window(*connection);
    startApplication();
    try {
        window.run();
    } catch (...) {
        // A compositor that goes away is the only end some have (weston closes no window):
        // the counts of the run come out then too.
        if (printStats)
            printWaylandStats(window);
        throw;
    }
    if (printStats)
        printWaylandStats(window);
    return 0;
}

} // namespace host
