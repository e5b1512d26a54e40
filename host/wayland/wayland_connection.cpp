// wl_display's failures as messages a user can act on.
#include "host/wayland/wayland_connection.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <wayland-client.h>

namespace host {
namespace {

// One process-wide string, shared by keepLogMessage and lastWaylandLogMessage: each new log
// message replaces the one before.
std::string& logMessage()
{
    static std::string message;
    return message;
}

// Formats into a 512-byte buffer, so a longer message is cut there, then strips trailing newlines
// and spaces so it reads well inside the quotes throwIfFailed puts around it.
void keepLogMessage(const char* format, va_list arguments)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string message = text;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    logMessage() = message;
}

} // namespace

const std::string& lastWaylandLogMessage() { return logMessage(); }

// From here on, libwayland's client log messages go to keepLogMessage instead of stderr.
void captureWaylandLog() { wl_log_set_handler_client(keepLogMessage); }

WaylandConnection::WaylandConnection(wl_display* display, std::string name)
    : m_display(display)
    , m_name(std::move(name))
{
}

WaylandConnection::~WaylandConnection() { wl_display_disconnect(m_display); }

void WaylandConnection::throwIfFailed(const char* doing) const
{
    // 0 means the display has recorded no failure; EPROTO means a protocol error whose interface
    // and code can be queried; any other value is an errno code.
    const int code = wl_display_get_error(m_display);
    if (code == 0)
        return;
    std::string message = "the Wayland compositor \"" + m_name + "\" ";
    if (code == EPROTO) {
        const wl_interface* interface = nullptr;
        uint32_t id = 0;
        const uint32_t error = wl_display_get_protocol_error(m_display, &interface, &id);
        message += "ended the connection over a protocol error (" + std::string(doing) + ": "
            + (interface != nullptr ? interface->name : "unknown interface") + " error "
            + std::to_string(error);
        if (!lastWaylandLogMessage().empty())
            message += ", \"" + lastWaylandLogMessage() + "\"";
        message += "): report it with the compositor's name and version";
    } else {
        message += "went away (" + std::string(doing) + ": " + std::strerror(code)
            + "): the window is gone; start the program again once the desktop is back";
    }
    throw std::runtime_error(message);
}

void WaylandConnection::roundTrip(const char* doing) const
{
    // A negative result with no error recorded on the display falls through throwIfFailed to the
    // generic "stopped answering" message.
    if (wl_display_roundtrip(m_display) >= 0)
        return;
    throwIfFailed(doing);
    throw std::runtime_error("the Wayland compositor \"" + m_name + "\" stopped answering (" + doing
        + "): start the program again once the desktop is back");
}

} // namespace host
