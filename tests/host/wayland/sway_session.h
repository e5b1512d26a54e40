// A private headless sway for window tests: started as the unprivileged user, driven through
// swaymsg, its outputs shot with grim, and the program's window found in its tree.
#pragma once

#include "tests/host/wayland/wayland_test_support.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host::test {

/// Why sway cannot be used here (not installed, would not start): tests skip with its text.
class SwayUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Where sway shows a client's window: its output, and its client area (without the title
/// bar and border) in that output's logical pixels and in the screenshot's physical ones.
struct SwayWindow {
    long long id = 0; ///< sway's container id, for [con_id=...] criteria
    std::string output;
    int scale = 1; ///< the output's scale (the tests use whole scales only)
    /// The client area, in logical pixels from the output's corner: the size sway gave the
    /// window (the client may still be drawing its old size).
    PixelRect logical;
    bool floating = false;

    PixelRect physical() const
    {
        return { logical.x * scale, logical.y * scale, logical.width * scale,
            logical.height * scale };
    }
};

/// One sway with one 1280 x 800 headless output HEADLESS-1 at scale 1, no Xwayland, normal
/// borders of 2 pixels and a monospace 10 title font; its IPC socket and Wayland socket in a
/// runtime folder of its own. Ended and reaped when it goes out of scope.
class SwaySession {
public:
    /// Throws SwayUnavailable saying why when sway, swaymsg or grim are missing, or when sway
    /// does not start and answer within the time limit.
    SwaySession();
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    const WaylandDisplay& display() const { return m_display; }
    /// The environment for a client of this sway (the program, wtype, grim).
    EnvironmentChanges clientEnvironment(EnvironmentChanges more = {}) const;

    /// Runs `swaymsg ARGUMENTS...` against this sway.
    CommandResult message(const std::vector<std::string>& arguments);
    /// Runs a command (a sway command line, e.g. "output HEADLESS-1 scale 2"); throws
    /// std::runtime_error with sway's answer when it fails.
    void command(const std::string& commandLine);
    /// `swaymsg -t TYPE -r`'s answer, parsed; throws std::runtime_error when there is none.
    nlohmann::json query(const std::string& type);

    /// The toplevel window of process `pid`, once sway has mapped one.
    std::optional<SwayWindow> findWindow(pid_t pid);
    /// `grim -o OUTPUT` (one output, so that nothing is resampled), or nullopt when it failed.
    std::optional<ui::Surface> screenshot(const std::string& output);
    /// A capture of the client area of `pid`'s window wherever it is now: its output's
    /// screenshot cropped to it, nullopt while sway has no window of `pid`.
    WindowCapture windowOf(pid_t pid);

    /// Ends sway (SIGTERM) and reaps it, as a compositor that goes away under its clients.
    void stop();

    /// Everything sway has logged so far, for failure messages.
    std::string log() const;

private:
    std::unique_ptr<RuntimeFolder> m_folder;
    std::string m_ipcSocket;
    WaylandDisplay m_display;
    std::unique_ptr<ServiceProcess> m_sway;
};

} // namespace host::test
