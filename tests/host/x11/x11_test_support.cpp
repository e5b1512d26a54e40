// X11 window tests' helpers: private Xvfb servers and window inspection.
#include "tests/host/x11/x11_test_support.h"

#include "host/x11/display_scale.h"
#include "tests/support/pixel_compare.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace host::test {
namespace {

int s_errorCount = 0;

int countError(Display*, XErrorEvent*)
{
    ++s_errorCount;
    return 0;
}

} // namespace

PrivateXvfb::PrivateXvfb(int width, int height, int depth)
{
    // Only the write end goes to Xvfb.
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0 || fcntl(pipeFds[1], F_SETFD, 0) != 0)
        throw std::runtime_error("pipe failed: errno " + std::to_string(errno));
    // -displayfd: Xvfb picks a free display number itself and writes it to the pipe once it
    // accepts connections.
    const std::string screen
        = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    const std::string fd = std::to_string(pipeFds[1]);
    try {
        m_server.emplace(std::vector<std::string> {
            "Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset" });
    } catch (const std::runtime_error& error) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        throw std::runtime_error(std::string(error.what()) + " (install the xvfb package)");
    }
    close(pipeFds[1]);
    std::string number;
    waitUntil(
        [&] {
            pollfd readable { pipeFds[0], POLLIN, 0 };
            while (poll(&readable, 1, 0) > 0) {
                char c = 0;
                if (read(pipeFds[0], &c, 1) != 1 || c == '\n')
                    return true;
                number.push_back(c);
            }
            return false;
        },
        settleTimeout, 10ms);
    close(pipeFds[0]);
    if (number.empty()) {
        kill();
        throw std::runtime_error("Xvfb did not start (no display number on -displayfd)");
    }
    m_name = ":" + number;
}

PrivateXvfb::~PrivateXvfb() { kill(); }

void PrivateXvfb::kill()
{
    if (m_server)
        m_server->killGroup();
}

std::string sharedDisplayName()
{
    const char* name = std::getenv("DISPLAY");
    return name != nullptr ? name : "";
}

TestDisplay::TestDisplay(const std::string& name)
{
    XSetErrorHandler(countError);
    m_display = XOpenDisplay(name.c_str());
    if (m_display == nullptr)
        throw std::runtime_error("the test cannot open the X display \"" + name + "\"");
}

TestDisplay::~TestDisplay() { XCloseDisplay(m_display); }

WindowId TestDisplay::root() const { return DefaultRootWindow(m_display); }

void TestDisplay::sync() { XSync(m_display, False); }

AtomId TestDisplay::atom(const char* name) { return XInternAtom(m_display, name, False); }

std::optional<WindowId> TestDisplay::waitForWindow(
    const std::function<bool(WindowId)>& isIt, Clock::duration timeout)
{
    // Top-level windows are the root's children, or their children under a window manager
    // that reparents them into frames.
    const auto findIn = [&](WindowId parent, int depth, auto& self) -> std::optional<WindowId> {
        Window rootReturn = 0;
        Window parentReturn = 0;
        Window* children = nullptr;
        unsigned count = 0;
        std::optional<WindowId> found;
        if (!XQueryTree(m_display, parent, &rootReturn, &parentReturn, &children, &count))
            return found;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes {};
            if (isIt(children[i]) && XGetWindowAttributes(m_display, children[i], &attributes)
                && attributes.map_state == IsViewable)
                found = children[i];
            else if (depth > 0)
                found = self(children[i], depth - 1, self);
        }
        if (children != nullptr)
            XFree(children);
        return found;
    };
    std::optional<WindowId> found;
    waitUntil([&] { return (found = findIn(root(), 1, findIn)).has_value(); }, timeout);
    return found;
}

std::optional<WindowId> TestDisplay::waitForWindowOf(pid_t pid, Clock::duration timeout)
{
    return waitForWindow(
        [&](WindowId window) { return cardinalProperty(window, "_NET_WM_PID") == pid; }, timeout);
}

std::optional<WindowId> TestDisplay::waitForProgramWindow(Clock::duration timeout)
{
    const std::string programClass("new-version-installer\0new-version-installer\0", 44);
    return waitForWindow(
        [&](WindowId window) { return textProperty(window, "WM_CLASS") == programClass; }, timeout);
}

std::pair<int, int> TestDisplay::size(WindowId window)
{
    XWindowAttributes attributes {};
    if (!XGetWindowAttributes(m_display, window, &attributes))
        return { 0, 0 };
    return { attributes.width, attributes.height };
}

std::optional<ui::Surface> TestDisplay::capture(WindowId window)
{
    const auto [width, height] = size(window);
    if (width <= 0 || height <= 0)
        return std::nullopt;
    const int errorsBefore = s_errorCount;
    XImage* image = XGetImage(m_display, window, 0, 0, static_cast<unsigned>(width),
        static_cast<unsigned>(height), AllPlanes, ZPixmap);
    XSync(m_display, False);
    if (image == nullptr || s_errorCount != errorsBefore) {
        if (image != nullptr)
            XDestroyImage(image);
        return std::nullopt;
    }
    ui::Surface surface(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            surface.setPixel(x, y, 0xFF000000u | static_cast<ui::Argb>(XGetPixel(image, x, y)));
    }
    XDestroyImage(image);
    return surface;
}

::testing::AssertionResult TestDisplay::windowShows(
    WindowId window, const ui::Surface& expected, const std::string& name, Clock::duration timeout)
{
    std::optional<ui::Surface> actual;
    const auto shown = [&] {
        actual = capture(window);
        return actual && *actual == expected;
    };
    if (waitUntil(shown, timeout, 10ms))
        return ::testing::AssertionSuccess();
    if (!actual)
        return ::testing::AssertionFailure() << name << ": the window could not be read";
    return ui::test::surfacesMatch(name, *actual, expected, 0);
}

::testing::AssertionResult TestDisplay::windowKeepsShowing(
    WindowId window, const ui::Surface& expected, const std::string& name, Clock::duration period)
{
    const auto end = Clock::now() + period;
    do {
        const auto actual = capture(window);
        if (!actual)
            return ::testing::AssertionFailure() << name << ": the window could not be read";
        if (*actual != expected)
            return ui::test::surfacesMatch(name, *actual, expected, 0);
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < end);
    return ::testing::AssertionSuccess();
}

void TestDisplay::resize(WindowId window, int width, int height)
{
    XResizeWindow(m_display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XFlush(m_display);
}

void TestDisplay::sendClose(WindowId window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XFlush(m_display);
}

std::optional<std::string> TestDisplay::textProperty(
    WindowId window, const char* name, AtomId* type)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(m_display, window, atom(name), 0, LONG_MAX / 4, False,
        AnyPropertyType, &actualType, &format, &count, &remaining, &data);
    std::optional<std::string> text;
    if (status == Success && data != nullptr && format == 8)
        text = std::string(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    if (type != nullptr)
        *type = actualType;
    return text;
}

std::optional<long> TestDisplay::cardinalProperty(WindowId window, const char* name)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(m_display, window, atom(name), 0, 1, False, XA_CARDINAL,
        &actualType, &format, &count, &remaining, &data);
    std::optional<long> value;
    if (status == Success && data != nullptr && format == 32 && count == 1)
        value = *reinterpret_cast<const long*>(data);
    if (data != nullptr)
        XFree(data);
    return value;
}

std::vector<AtomId> TestDisplay::atomListProperty(WindowId window, const char* name)
{
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(m_display, window, atom(name), 0, 64, False, XA_ATOM,
        &actualType, &format, &count, &remaining, &data);
    std::vector<Atom> atoms;
    if (status == Success && data != nullptr && format == 32) {
        const auto* values = reinterpret_cast<const Atom*>(data);
        atoms.assign(values, values + count);
    }
    if (data != nullptr)
        XFree(data);
    return atoms;
}

std::optional<std::string> TestDisplay::resources()
{
    return textProperty(root(), "RESOURCE_MANAGER");
}

void TestDisplay::setResources(const std::optional<std::string>& resources)
{
    if (resources) {
        XChangeProperty(m_display, root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(resources->data()),
            static_cast<int>(resources->size()));
    } else {
        XDeleteProperty(m_display, root(), XA_RESOURCE_MANAGER);
    }
    XSync(m_display, False);
}

EnvironmentChanges onDisplay(const std::string& name, EnvironmentChanges more)
{
    more.emplace_back("DISPLAY", name);
    return more;
}

::testing::AssertionResult closesWithSuccess(
    TestDisplay& display, WindowId window, AppProcess& app, Clock::duration timeout)
{
    display.sendClose(window);
    const auto status = app.waitForExit(timeout);
    if (!status)
        return ::testing::AssertionFailure()
            << "still running "
            << std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count()
            << " ms after WM_DELETE_WINDOW";
    if (*status != 0)
        return ::testing::AssertionFailure()
            << "exited with " << *status
            << " after WM_DELETE_WINDOW; stderr: " << app.standardError();
    return ::testing::AssertionSuccess();
}

void coverAndUncover(TestDisplay& display, WindowId window)
{
    const auto [width, height] = display.size(window);
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFF0000;
    const Window cover = XCreateWindow(display.get(), display.root(), width / 4, height / 4,
        static_cast<unsigned>(std::max(1, width / 2)),
        static_cast<unsigned>(std::max(1, height / 2)), 0, CopyFromParent, InputOutput,
        CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display.get(), cover);
    display.sync();
    XDestroyWindow(display.get(), cover);
    display.sync();
}

void exerciseWindow(TestDisplay& display, WindowId window, Clock::duration timeout)
{
    const auto resources = display.resources();
    const double scale = scaleFromResources(resources.value_or("").c_str());
    const auto [width, height] = display.size(window);
    EXPECT_TRUE(display.windowShows(
        window, headlessFrame(width, height, scale).surface, "session-first", timeout));

    display.resize(window, 800, 600);
    const auto resized = headlessFrame(800, 600, scale).surface;
    EXPECT_TRUE(display.windowShows(window, resized, "session-800x600", timeout));
    // Shown again from the last surface, now through shared memory where there is some.
    coverAndUncover(display, window);
    EXPECT_TRUE(display.windowShows(window, resized, "session-exposed", timeout));

    display.setResources("Xft.dpi: 144\n");
    EXPECT_TRUE(display.windowShows(
        window, headlessFrame(800, 600, 1.5).surface, "session-scale-1.5", timeout));
    display.setResources(resources);

    Display* x = display.get();
    XTestFakeMotionEvent(x, -1, 100, 100, CurrentTime);
    XTestFakeButtonEvent(x, 1, True, CurrentTime);
    XTestFakeButtonEvent(x, 1, False, CurrentTime);
    XTestFakeButtonEvent(x, 4, True, CurrentTime);
    XTestFakeButtonEvent(x, 4, False, CurrentTime);
    XSetInputFocus(x, window, RevertToPointerRoot, CurrentTime);
    for (const KeySym keySym : { XK_a, XK_Return, XK_KP_1, XK_Escape }) {
        const KeyCode keyCode = XKeysymToKeycode(x, keySym);
        if (keyCode == 0)
            continue;
        XTestFakeKeyEvent(x, keyCode, True, CurrentTime);
        XTestFakeKeyEvent(x, keyCode, False, CurrentTime);
    }
    display.resize(window, 1280, 720);
    EXPECT_TRUE(display.windowShows(
        window, headlessFrame(1280, 720, scale).surface, "session-1280x720", timeout));
}

std::optional<PrintedCopies> parsePrintedCopies(const std::string& standardError)
{
    const auto at = standardError.find("copy stats: shared copies=");
    if (at == std::string::npos)
        return std::nullopt;
    PrintedCopies copies;
    char painted[8] = {};
    if (std::sscanf(standardError.c_str() + at,
            "copy stats: shared copies=%d put copies=%d painted in shared memory=%7s",
            &copies.sharedCopies, &copies.putCopies, painted)
        != 3)
        return std::nullopt;
    copies.paintedInSharedMemory = std::string(painted) == "yes";
    return copies;
}

} // namespace host::test
