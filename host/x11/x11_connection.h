// The connection to the X server: opening it, and how its errors are reported.
#pragma once

#include <X11/Xlib.h>
#include <string>

namespace host {

/// The process's connection to the X server. Opening it installs the process-wide error
/// handlers: a protocol error prints one line on stderr and the program goes on; a lost
/// connection prints one line naming the display and ends the process at once with status 1.
class X11Connection {
public:
    /// Opens the display named by DISPLAY. Throws std::runtime_error saying which display could
    /// not be opened and how to get one.
    X11Connection();
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    Display* display() const { return m_display; }
    /// Whether the connection is a local socket (a server on this machine, so shared memory works).
    bool isLocal() const;

private:
    Display* m_display = nullptr;
};

/// The program's window: errors saying that it no longer exists are not printed, as the program
/// ends on its DestroyNotify anyway.
void setOwnX11Window(Window window);

/// How many protocol errors the server has reported so far for requests with this major opcode
/// (an extension's requests share one), trapped ones included.
unsigned long x11ErrorCount(int majorOpcode);

/// While alive, protocol errors are counted but not printed: for requests whose failure the
/// caller expects and handles. Syncs with the server on construction and in caught().
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    /// Whether any request made since construction has failed; waits for the server's answer.
    bool caught();

private:
    Display* m_display;
    unsigned long m_errorsBefore = 0;
};

} // namespace host
