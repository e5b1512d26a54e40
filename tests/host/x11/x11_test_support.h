// X11 window tests' helpers: a private Xvfb, and a test connection that finds, captures, resizes
// and closes the program's window (the program itself starts through program_under_test.h).
#pragma once

#include "tests/host/linux_program/program_under_test.h"
#include "ui/paint/surface.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// Xlib's own declaration; its headers stay out of here because their macros (None, Bool, Status)
// break GoogleTest's headers when they come first.
typedef struct _XDisplay Display;

namespace host::test {

/// An X window id (Xlib's Window).
using WindowId = unsigned long;
/// An X atom (Xlib's Atom).
using AtomId = unsigned long;

/// An Xvfb of its own on a free display number, with one screen of the given size and depth;
/// killed when it goes out of scope. Throws std::runtime_error when it does not start.
class PrivateXvfb {
public:
    PrivateXvfb(int width, int height, int depth = 24);
    ~PrivateXvfb();
    PrivateXvfb(const PrivateXvfb&) = delete;
    PrivateXvfb& operator=(const PrivateXvfb&) = delete;

    /// The display name, e.g. ":93".
    const std::string& name() const { return m_name; }
    /// Kills the server at once (SIGKILL), as a crash would, and reaps it.
    void kill();

private:
    std::optional<ui::test::ChildProcess> m_server;
    std::string m_name;
};

/// The display the tests share: $DISPLAY. Empty when it is unset.
std::string sharedDisplayName();

/// The message for tests that need $DISPLAY when it is unset.
constexpr const char* noDisplayMessage
    = "DISPLAY is unset: run the window tests through scripts/test, or start Xvfb "
      "(Xvfb :99 -screen 0 1920x1080x24 &) and export DISPLAY=:99";

/// A test's own connection to a display. X errors on it are counted, not fatal.
class TestDisplay {
public:
    /// Throws std::runtime_error when the display cannot be opened.
    explicit TestDisplay(const std::string& name);
    ~TestDisplay();
    TestDisplay(const TestDisplay&) = delete;
    TestDisplay& operator=(const TestDisplay&) = delete;

    Display* get() const { return m_display; }
    WindowId root() const;

    /// The viewable top-level window whose _NET_WM_PID is `pid`, once there is one.
    std::optional<WindowId> waitForWindowOf(pid_t pid, Clock::duration timeout = settleTimeout);
    /// The program's viewable top-level window (by its WM_CLASS) whatever process made it: for
    /// a program started by a launcher that runs it as a child (strace).
    std::optional<WindowId> waitForProgramWindow(Clock::duration timeout = settleTimeout);
    /// The window's pixels as the server holds them (alpha set to 0xFF), or nullopt when it
    /// cannot be read (not viewable, gone, partly off screen).
    std::optional<ui::Surface> capture(WindowId window);
    std::pair<int, int> size(WindowId window);

    /// Whether the window shows exactly `expected` within `timeout`; on failure the images are
    /// left in the build folder under `name`.
    ::testing::AssertionResult windowShows(WindowId window, const ui::Surface& expected,
        const std::string& name, Clock::duration timeout = settleTimeout);
    /// Whether the window keeps showing exactly `expected` for all of `period`.
    ::testing::AssertionResult windowKeepsShowing(WindowId window, const ui::Surface& expected,
        const std::string& name, Clock::duration period);

    void resize(WindowId window, int width, int height);
    /// Asks the window to close as a window manager would: WM_DELETE_WINDOW in WM_PROTOCOLS.
    void sendClose(WindowId window);
    /// A text property (any 8-bit type) of `window`, or nullopt when it is missing.
    std::optional<std::string> textProperty(
        WindowId window, const char* name, AtomId* type = nullptr);
    std::optional<long> cardinalProperty(WindowId window, const char* name);
    std::vector<AtomId> atomListProperty(WindowId window, const char* name);
    AtomId atom(const char* name);

    /// The root window's RESOURCE_MANAGER text, and replacing it (nullopt deletes it).
    std::optional<std::string> resources();
    void setResources(const std::optional<std::string>& resources);

    void sync();

private:
    std::optional<WindowId> waitForWindow(
        const std::function<bool(WindowId)>& isIt, Clock::duration timeout);

    Display* m_display = nullptr;
};

/// `more`, with DISPLAY set to `name`.
EnvironmentChanges onDisplay(const std::string& name, EnvironmentChanges more = {});

/// Closes `window` as a window manager would (WM_DELETE_WINDOW) and whether `app` then exits
/// with 0 within `timeout` (the failure says which it did not, with its error output).
::testing::AssertionResult closesWithSuccess(
    TestDisplay& display, WindowId window, AppProcess& app, Clock::duration timeout);

/// Puts a red window over the middle of `window` and takes it away again. The window has no
/// background of its own, so the red stays until the program shows its surface again.
void coverAndUncover(TestDisplay& display, WindowId window);

/// What a normal run does after its window appears: frames at a few sizes and scales, an
/// expose, pointer and key input (through XTEST), each frame checked against the headless
/// host's pixels within `timeout`; it ends at 1280 x 720 with the display's resources as they
/// were. For runs under tools that slow the program down (valgrind, strace).
void exerciseWindow(TestDisplay& display, WindowId window, Clock::duration timeout);

/// How the program copied its frames to the window, printed beside the counts: copies through
/// MIT-SHM and through XPutImage, and whether its last frame was painted in the shared segment
/// (nullopt when absent).
struct PrintedCopies {
    int sharedCopies = 0;
    int putCopies = 0;
    bool paintedInSharedMemory = false;
};
std::optional<PrintedCopies> parsePrintedCopies(const std::string& standardError);

} // namespace host::test
