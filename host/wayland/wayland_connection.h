// The connection to a Wayland compositor, and the one way its failures are reported.
#pragma once

#include <string>

struct wl_display;

namespace host {

/// Owns a connected wl_display; disconnects when it goes.
class WaylandConnection {
public:
    /// Takes `display`, connected to the compositor named `name` (for messages).
    WaylandConnection(wl_display* display, std::string name);
    ~WaylandConnection();
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return m_display; }
    const std::string& name() const { return m_name; }

    /// Throws std::runtime_error saying what `doing` met when the connection has failed: the
    /// compositor went away, or it ended the connection over a protocol error.
    void throwIfFailed(const char* doing) const;
    /// Blocks until the compositor has handled every request so far, dispatching what comes
    /// meanwhile; throws as throwIfFailed does.
    void roundTrip(const char* doing) const;

private:
    wl_display* m_display;
    std::string m_name;
};

/// The last message libwayland logged on this connection's behalf (it logs nothing itself
/// once the program has connected: the messages wait here for an error to report).
const std::string& lastWaylandLogMessage();
/// Keeps libwayland's own log off stderr, remembered for lastWaylandLogMessage.
void captureWaylandLog();

} // namespace host
