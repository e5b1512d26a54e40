// Wayland window tests' helpers, the same on every compositor: a compositor's private runtime
// folder (owned by an unprivileged user when the tests run as root), long-running helper
// processes, short commands with a time limit, the environment that puts the program under
// test on a given compositor, and screenshots read back and compared with the headless frame.
//
// The program itself runs through tests/host/linux_program's AppProcess:
//   AppProcess app(onWayland(display, { { "UI_DEBUG_STATS", "1" } }));
// and its expected pixels come from headlessFrame(bufferWidth, bufferHeight, scale).
#pragma once

#include "tests/host/linux_program/program_under_test.h"
#include "tests/support/run_command.h"
#include "ui/paint/surface.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace host::test {

/// The user a compositor runs as when the tests run as root (sway refuses to run as root):
/// nobody. When the tests run as another user, compositors run as that user.
constexpr uid_t unprivilegedUserId = 65534;
constexpr gid_t unprivilegedGroupId = 65534;

/// Whether this process is root, so that compositors must be started as the unprivileged user.
bool runningAsRoot();

/// The command prefix that runs a program as the compositor's user: setpriv with nobody's
/// user and group and no supplementary groups when the tests run as root, nothing otherwise.
std::vector<std::string> unprivilegedLauncher();

/// A new folder <TMPDIR>/<stem>-XXXXXX for one compositor, with a runtime folder (mode 0700, for
/// XDG_RUNTIME_DIR) and a home folder inside, all owned by the compositor's user. Removed with
/// everything in it when it goes out of scope. Throws std::runtime_error saying what failed.
class RuntimeFolder {
public:
    explicit RuntimeFolder(const char* stem);
    ~RuntimeFolder();
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    const std::string& root() const { return m_root; }
    /// For XDG_RUNTIME_DIR: where the compositor puts its sockets.
    const std::string& runtimeDir() const { return m_runtimeDir; }
    /// For HOME, so that nothing the compositor writes lands in the tests' own home.
    const std::string& home() const { return m_home; }

    /// Writes `text` to root()/name, readable by the compositor's user, and returns its path.
    /// Throws std::runtime_error when it cannot be written.
    std::string writeFile(const std::string& name, const std::string& text) const;

    /// The name of the first Wayland socket (wayland-N, a socket file, not its .lock) that
    /// appears in the runtime folder within `timeout`, or nullopt.
    std::optional<std::string> waitForWaylandSocket(Clock::duration timeout = settleTimeout) const;

private:
    std::string m_root;
    std::string m_runtimeDir;
    std::string m_home;
};

/// A long-running helper such as a compositor (tests/support's ChildProcess): its standard
/// output and error in one log, SIGKILL only after settleTimeout of SIGTERM when it is stopped.
class ServiceProcess : public ui::test::ChildProcess {
public:
    ServiceProcess(std::vector<std::string> arguments, const EnvironmentChanges& changes)
        : ChildProcess(std::move(arguments), changes,
            { ui::test::ChildInput::Null, ui::test::ChildOutput::Merged, settleTimeout })
    {
    }
    /// What it has written so far, standard output and error interleaved.
    std::string log() const { return standardOutput(); }
};

using ui::test::CommandResult;
using ui::test::describe;
using ui::test::runProgram;

/// Where a Wayland client connects: the compositor's runtime folder and its socket's name.
struct WaylandDisplay {
    std::string runtimeDir;
    std::string socket;
};
/// `more`, with XDG_RUNTIME_DIR and WAYLAND_DISPLAY set for `display`, and DISPLAY and
/// WAYLAND_SOCKET unset, so that nothing falls back to X11 or to another compositor.
EnvironmentChanges onWayland(const WaylandDisplay& display, EnvironmentChanges more = {});

/// What the program prints about its Wayland window at exit with UI_DEBUG_STATS=1:
/// "wayland stats: scale=S buffer=WxH logical=WxH decorations=D configures=N slots=M".
struct PrintedWaylandStats {
    double scale = 0;
    int bufferWidth = 0;
    int bufferHeight = 0;
    int logicalWidth = 0;
    int logicalHeight = 0;
    std::string decorations; ///< "server", "libdecor" or "none"
    int configures = 0;
    int slots = 0; ///< how many frames' memory the window held at the end
};
/// The last such line in `standardError`, or nullopt when there is none.
std::optional<PrintedWaylandStats> parsePrintedWaylandStats(const std::string& standardError);

/// A rectangle of physical pixels.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
/// The pixels of a PNG screenshot, made opaque (alpha 0xFF) as the window system shows them;
/// nullopt when the file is missing or not a PNG.
std::optional<ui::Surface> readScreenshot(const std::string& path);
/// The part of `surface` inside `rect`; nullopt when `rect` is empty or not wholly inside.
std::optional<ui::Surface> crop(const ui::Surface& surface, const PixelRect& rect);

/// A picture of the window's client area as the compositor shows it, or nullopt when none can
/// be had yet (not mapped, not placed, the screenshot tool failed).
using WindowCapture = std::function<std::optional<ui::Surface>()>;
/// Whether `capture` shows exactly `expected` within `timeout`, trying again until it does
/// (a compositor may show a frame or two at the old size after a change). On failure the last
/// picture, the expected frame and their difference are left in the build folder under `name`.
::testing::AssertionResult showsWithin(const WindowCapture& capture, const ui::Surface& expected,
    const std::string& name, Clock::duration timeout = settleTimeout);
/// Whether every picture `capture` takes during `period` is exactly `expected`.
::testing::AssertionResult keepsShowing(const WindowCapture& capture, const ui::Surface& expected,
    const std::string& name, Clock::duration period);

} // namespace host::test
