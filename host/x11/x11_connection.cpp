// Opens the X display and installs the error handlers: printed protocol errors, traps for
// expected failures, and the end of the process when the connection is lost.
#include "host/x11/x11_connection.h"

#include "program_name.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace host {
namespace {

std::string s_displayName;
std::array<unsigned long, 256> s_errorCounts {};
unsigned long s_totalErrors = 0;
int s_trapDepth = 0;

Window s_ownWindow = 0;

struct PrintedError {
    unsigned char errorCode = 0;
    unsigned char requestCode = 0;
    unsigned char minorCode = 0;
    XID resource = 0;
    bool operator==(const PrintedError&) const = default;
};
PrintedError s_lastPrinted;

int onProtocolError(Display* display, XErrorEvent* error)
{
    ++s_errorCounts[error->request_code];
    ++s_totalErrors;
    if (s_trapDepth > 0)
        return 0;
    // Requests on the window that were on their way when another program destroyed it: the
    // DestroyNotify that follows ends the program with its own line.
    if (s_ownWindow != 0 && error->resourceid == s_ownWindow
        && (error->error_code == BadWindow || error->error_code == BadDrawable))
        return 0;
    // One request can fail many times over (XPutImage sends a large image in pieces).
    const PrintedError printed { error->error_code, error->request_code, error->minor_code,
        error->resourceid };
    if (printed == s_lastPrinted)
        return 0;
    s_lastPrinted = printed;
    char text[256] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::fprintf(stderr, "%s: X error: %s (request %d.%d, resource 0x%lx); going on\n",
        ui::programName, text, error->request_code, error->minor_code, error->resourceid);
    return 0;
}

[[noreturn]] void endForLostConnection()
{
    // Once the connection is gone nothing else is safe: no destructors, no more Xlib calls.
    _exit(1);
}

int onLostConnection(Display*)
{
    const int code = errno;
    if (code != 0 && code != EAGAIN) {
        std::fprintf(stderr,
            "%s: lost the connection to the X server on \"%s\" (errno %d: %s); the window is "
            "gone, so the program ends\n",
            ui::programName, s_displayName.c_str(), code, std::strerror(code));
    } else {
        std::fprintf(stderr,
            "%s: lost the connection to the X server on \"%s\" (the server closed it); the "
            "window is gone, so the program ends\n",
            ui::programName, s_displayName.c_str());
    }
    std::fflush(stderr);
    endForLostConnection();
}

#ifdef UI_HAVE_XSETIOERROREXITHANDLER
void onLostConnectionExit(Display*, void*) { endForLostConnection(); }
#endif

} // namespace

X11Connection::X11Connection()
{
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') {
        throw std::runtime_error("cannot open the X display (DISPLAY is unset): run it inside a "
                                 "desktop session or start Xvfb and set DISPLAY");
    }
    s_displayName = name;
    XSetErrorHandler(onProtocolError);
    XSetIOErrorHandler(onLostConnection);
    m_display = XOpenDisplay(name);
    if (m_display == nullptr) {
        throw std::runtime_error("cannot open the X display \"" + s_displayName
            + "\" (no X server answers there, or it refused the connection): run it inside a "
              "desktop session or start Xvfb and set DISPLAY");
    }
#ifdef UI_HAVE_XSETIOERROREXITHANDLER
    XSetIOErrorExitHandler(m_display, onLostConnectionExit, nullptr);
#endif
}

X11Connection::~X11Connection() { XCloseDisplay(m_display); }

bool X11Connection::isLocal() const
{
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (getsockname(ConnectionNumber(m_display), reinterpret_cast<sockaddr*>(&address), &length)
        != 0)
        return false;
    return address.ss_family == AF_UNIX;
}

void setOwnX11Window(Window window) { s_ownWindow = window; }

unsigned long x11ErrorCount(int majorOpcode)
{
    if (majorOpcode < 0 || majorOpcode >= static_cast<int>(s_errorCounts.size()))
        return 0;
    return s_errorCounts[static_cast<std::size_t>(majorOpcode)];
}

X11ErrorTrap::X11ErrorTrap(Display* display)
    : m_display(display)
{
    // Errors of earlier requests belong to their callers: let them arrive first.
    XSync(m_display, False);
    m_errorsBefore = s_totalErrors;
    ++s_trapDepth;
}

X11ErrorTrap::~X11ErrorTrap()
{
    XSync(m_display, False);
    --s_trapDepth;
}

bool X11ErrorTrap::caught()
{
    XSync(m_display, False);
    return s_totalErrors != m_errorsBefore;
}

} // namespace host
