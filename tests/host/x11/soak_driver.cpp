// x11-soak-driver: drives the program's window for a while with resizes, scale changes, exposes
// and input, and reports the program's memory once warm and at the end (for scripts/soak).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <sys/types.h>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Prefix for the usage line and every error message written to stderr.
constexpr const char* programName = "x11-soak-driver";

// Tallies of what the driver sent, printed at the end: pointerEvents grows by three for each
// point() (one motion, one press, one release) and keyEvents by two for each type() (one press,
// one release).
struct Counts {
    long resizes = 0;
    long scaleChanges = 0;
    long exposes = 0;
    long pointerEvents = 0;
    long keyEvents = 0;
};

/// VmRSS and RssAnon of the process, in KiB (-1 when unreadable).
struct Memory {
    long rss = -1;
    long anonymous = -1;
};

// Reads /proc/PID/status line by line, and atol parses the number after the prefix, skipping
// blanks and stopping at " kB": "VmRSS:\t  20480 kB" gives 20480. If the process is gone, the
// stream fails at once and both fields stay -1.
Memory memoryOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    Memory memory;
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            memory.rss = std::atol(line.c_str() + 6);
        else if (line.rfind("RssAnon:", 0) == 0)
            memory.anonymous = std::atol(line.c_str() + 8);
    }
    return memory;
}

int s_errors = 0;
// Installed as Xlib's error handler, so an X error, for example on a cover window that is already
// gone, is counted instead of going to Xlib's default handler, which ends the process; returning 0
// lets the driver carry on.
int countError(Display*, XErrorEvent*)
{
    ++s_errors;
    return 0;
}

// Reads a single 32-bit CARDINAL of _NET_WM_PID. For format 32, Xlib returns each item as a long
// in client memory, which is why the data is read as a long. Returns nullopt when the property is
// missing, has another format or does not hold exactly one item, and frees the data in every case.
std::optional<long> pidOf(Display* display, Window window, Atom netWmPid)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::optional<long> pid;
    if (XGetWindowProperty(display, window, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format,
            &count, &remaining, &data)
            == Success
        && data != nullptr && format == 32 && count == 1)
        pid = *reinterpret_cast<const long*>(data);
    if (data != nullptr)
        XFree(data);
    return pid;
}

// Polls every 20 ms, for up to 30 s, the root window's direct children for a viewable one whose
// _NET_WM_PID equals pid, and returns 0 on timeout. Only top-level children of the root are
// examined, not windows nested inside them.
Window findWindow(Display* display, pid_t pid)
{
    const Atom netWmPid = XInternAtom(display, "_NET_WM_PID", False);
    const auto deadline = Clock::now() + 30s;
    while (Clock::now() < deadline) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Window found = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && found == 0; ++i) {
                XWindowAttributes attributes {};
                // An optional that is empty never equals the pid, so windows without the property
                // are passed over.
                if (pidOf(display, children[i], netWmPid) == pid
                    && XGetWindowAttributes(display, children[i], &attributes)
                    && attributes.map_state == IsViewable)
                    found = children[i];
            }
            if (children != nullptr)
                XFree(children);
        }
        if (found != 0)
            return found;
        std::this_thread::sleep_for(20ms);
    }
    return 0;
}

// Replaces the whole RESOURCE_MANAGER property on the root window with one Xft.dpi line, so any
// other resources are dropped. Under the program's parser, 96 dpi is scale 1 and 192 dpi is scale
// 2.
void setDpi(Display* display, int dpi)
{
    const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8,
        PropModeReplace, reinterpret_cast<const unsigned char*>(resources.data()),
        static_cast<int>(resources.size()));
}

// Sends random actions to one window. The mt19937 is seeded once, so a given seed always yields
// the same sequence of actions; the server's and the program's timing still varies between runs.
class Driver {
public:
    Driver(Display* display, Window window, unsigned seed)
        : m_display(display)
        , m_window(window)
        , m_random(seed)
    {
    }

    /// One random action; a round trip after each, so that the server keeps up.
    void step()
    {
        // Draws from 0 to 99: 0–39 resize (40%), 40–54 scale (15%), 55–69 expose (15%), 70–84
        // pointer (15%), 85–99 keys (15%).
        const int action = std::uniform_int_distribution<int>(0, 99)(m_random);
        if (action < 40)
            resize();
        else if (action < 55)
            changeScale();
        else if (action < 70)
            expose();
        else if (action < 85)
            point();
        else
            type();
        // XSync waits until the server has handled every request and reported any errors, so
        // requests cannot pile up faster than the server works through them.
        XSync(m_display, False);
        // Now and then the program gets time to draw what it was given.
        if (++m_steps % 8 == 0)
            std::this_thread::sleep_for(4ms);
    }

    /// A known state, the same at both measurements: a tiny window first, so that the shared
    /// segment is made again at the final size, then 1280 x 720 at scale 1.
    void settle()
    {
        // The sleeps give the program time to take in the new size and scale and draw before
        // memory is read. 96 dpi is scale 1.
        XResizeWindow(m_display, m_window, 64, 64);
        setDpi(m_display, 96);
        XSync(m_display, False);
        std::this_thread::sleep_for(500ms);
        XResizeWindow(m_display, m_window, 1280, 720);
        XSync(m_display, False);
        std::this_thread::sleep_for(1500ms);
    }

    const Counts& counts() const { return m_counts; }

private:
    void resize()
    {
        // Both ends are included: from 1 × 1 up to 1920 × 1080.
        const auto width = std::uniform_int_distribution<unsigned>(1, 1920)(m_random);
        const auto height = std::uniform_int_distribution<unsigned>(1, 1080)(m_random);
        XResizeWindow(m_display, m_window, width, height);
        ++m_counts.resizes;
    }

    void changeScale()
    {
        static const int dpis[] = { 96, 120, 144, 168, 192, 288, 384 };
        // Indexes 0–6 cover the seven entries, from scale 1 (96 dpi) to scale 4 (384 dpi).
        setDpi(m_display, dpis[std::uniform_int_distribution<std::size_t>(0, 6)(m_random)]);
        ++m_counts.scaleChanges;
    }

    void expose()
    {
        // override_redirect keeps a window manager from framing or moving the red cover, so it
        // lands at x, y, possibly over the program's window. Mapping it, syncing, and then
        // destroying it uncovers whatever it hid, and the server reports that to the window
        // underneath as exposure.
        XSetWindowAttributes attributes {};
        attributes.override_redirect = True;
        attributes.background_pixel = 0xFF0000;
        const int x = std::uniform_int_distribution<int>(0, 1200)(m_random);
        const int y = std::uniform_int_distribution<int>(0, 600)(m_random);
        const Window cover = XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, 300, 200,
            0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
            &attributes);
        XMapRaised(m_display, cover);
        XSync(m_display, False);
        XDestroyWindow(m_display, cover);
        ++m_counts.exposes;
    }

    void point()
    {
        // Screen -1 means the current screen. Coordinates are root-relative across 1920 × 1080, so
        // many land outside the program's window. Buttons 4–7 are the ones X uses for wheel
        // scrolling.
        XTestFakeMotionEvent(m_display, -1, std::uniform_int_distribution<int>(0, 1919)(m_random),
            std::uniform_int_distribution<int>(0, 1079)(m_random), CurrentTime);
        const auto button = std::uniform_int_distribution<unsigned>(1, 7)(m_random);
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        m_counts.pointerEvents += 3;
    }

    void type()
    {
        static const KeySym keySyms[] = { XK_a, XK_Z, XK_space, XK_Return, XK_Tab, XK_F1, XK_Left,
            XK_KP_5, XK_1, XK_period, XK_BackSpace };
        const KeySym keySym = keySyms[std::uniform_int_distribution<std::size_t>(0, 10)(m_random)];
        // XKeysymToKeycode returns 0 when no key in the server's keyboard map produces the keysym;
        // such a key is skipped and not counted.
        const KeyCode code = XKeysymToKeycode(m_display, keySym);
        if (code == 0)
            return;
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        m_counts.keyEvents += 2;
    }

    Display* m_display;
    Window m_window;
    std::mt19937 m_random;
    Counts m_counts;
    long m_steps = 0;
};

// Steps until the wall-clock period has passed, so how many steps run depends on how fast the
// server and the program answer.
void runFor(Driver& driver, Clock::duration period)
{
    const auto end = Clock::now() + period;
    while (Clock::now() < end)
        driver.step();
}

} // namespace

// Takes PID, SECONDS and WARM_UP_SECONDS, and prints key=value lines for a script to read. Exits
// with 1 when the final RSS could not be read, for example because the process is gone, since
// last.rss is then -1.
int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s PID SECONDS WARM_UP_SECONDS\n", programName);
        return 2;
    }
    const pid_t pid = static_cast<pid_t>(std::atol(argv[1]));
    const double seconds = std::atof(argv[2]);
    const double warmUp = std::atof(argv[3]);
    // Installed before the display is opened, so it covers every request the driver sends.
    XSetErrorHandler(countError);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "%s: cannot open the X display: set DISPLAY\n", programName);
        return 1;
    }
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        std::fprintf(stderr, "%s: the X server has no XTEST extension\n", programName);
        return 1;
    }
    const Window window = findWindow(display, pid);
    if (window == 0) {
        std::fprintf(
            stderr, "%s: no window of process %ld appeared\n", programName, static_cast<long>(pid));
        return 1;
    }
    const auto toDuration = [](double s) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
    };
    Driver driver(display, window, 20240611u);
    // Three readings: before any driving, after warm-up plus settle, and after the rest of the run
    // plus settle. Because settle gives the same state at the last two readings, warm and last can
    // be compared for growth.
    const Memory first = memoryOf(pid);
    runFor(driver, toDuration(warmUp));
    driver.settle();
    const Memory warm = memoryOf(pid);
    // If warmUp is larger than seconds, the period is negative and runFor returns at once.
    runFor(driver, toDuration(seconds - warmUp));
    driver.settle();
    const Memory last = memoryOf(pid);
    const Counts& counts = driver.counts();
    std::printf(
        "rss_first_kib=%ld\nrss_warm_kib=%ld\nrss_end_kib=%ld\n", first.rss, warm.rss, last.rss);
    std::printf("anon_warm_kib=%ld\nanon_end_kib=%ld\n", warm.anonymous, last.anonymous);
    std::printf("resizes=%ld\nscale_changes=%ld\nexposes=%ld\npointer_events=%ld\nkey_events=%ld\n",
        counts.resizes, counts.scaleChanges, counts.exposes, counts.pointerEvents,
        counts.keyEvents);
    XCloseDisplay(display);
    return last.rss < 0 ? 1 : 0;
}
