// x11-close-window: asks a top-level window to close as a window manager would, for scripts that
// run the program on a display without one (scripts/run).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* programName = "x11-close-window";

bool s_failed = false;

int noteError(Display*, XErrorEvent*)
{
    s_failed = true;
    return 0;
}

bool takesDeleteWindow(Display* display, Window window, Atom protocols, Atom deleteWindow)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, protocols, 0, 64, False, XA_ATOM, &type,
        &format, &count, &remaining, &data);
    bool found = false;
    if (status == Success && data != nullptr && format == 32) {
        const auto* atoms = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            found = found || atoms[i] == deleteWindow;
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WINDOW-ID (decimal or 0x hex, e.g. from xdotool search)\n",
            programName);
        return 2;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long id = std::strtoul(argv[1], &end, 0);
    if (errno != 0 || end == argv[1] || *end != '\0' || id == 0) {
        std::fprintf(stderr, "%s: \"%s\" is not a window id\n", programName, argv[1]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot open the X display \"%s\"\n", programName,
            std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "");
        return 1;
    }
    XSetErrorHandler(noteError);
    const auto window = static_cast<Window>(id);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    const bool takesIt = takesDeleteWindow(display, window, protocols, deleteWindow);
    if (s_failed || !takesIt) {
        std::fprintf(stderr, "%s: window 0x%lx %s\n", programName, id,
            s_failed ? "does not exist" : "does not take WM_DELETE_WINDOW");
        XCloseDisplay(display);
        return 1;
    }
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(deleteWindow);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
    const bool sent = !s_failed;
    XCloseDisplay(display);
    if (!sent) {
        std::fprintf(stderr, "%s: the X server refused to send to window 0x%lx\n", programName, id);
        return 1;
    }
    return 0;
}
