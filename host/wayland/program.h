// The Linux program's window on a Wayland compositor.
#pragma once

#include "host/wayland/wayland_connection.h"

#include <memory>
#include <string>

namespace host {

/// The connection to the compositor the session names, or why there is none.
struct CompositorConnection {
    /// Null where no compositor is named, or where it cannot be reached.
    std::unique_ptr<WaylandConnection> connection;
    /// Empty where none is named (the session is not a Wayland one); else what failed.
    std::string failure;
};

/// Connects to the compositor named by WAYLAND_SOCKET or WAYLAND_DISPLAY; where neither is set
/// and there is no X display ($DISPLAY) either, to the default socket, wayland-0. Prints
/// nothing.
CompositorConnection connectToSessionCompositor();

/// Makes the window on `connection`, calls `startApplication` (which registers the plug-ins and
/// calls the application's entry) and runs until the compositor closes the window. With
/// `printStats`, lines on stderr at exit of the work the view layer did and of what the host
/// saw. Returns 0 once the window is closed; throws on errors (a compositor that goes away,
/// one without the protocols it needs), whose messages say what failed and what to do.
int runWaylandWindow(
    std::unique_ptr<WaylandConnection> connection, bool printStats, void (*startApplication)());

} // namespace host
