// A private KWin for the window tests: its virtual output at one scale, its own session bus,
// screenshots of the output and scripts that move, resize and close windows.
#pragma once

#include "tests/host/wayland/wayland_test_support.h"
#include "ui/paint/surface.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace host::test {

/// A window as KWin places it, in logical pixels.
struct KwinWindowGeometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

/// Why a KwinSession could not be had: KWin (or what drives it) is missing or did not start.
class KwinUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// kwin_wayland on its virtual backend, with one output of `physicalWidth` × `physicalHeight`
/// device pixels at `scale`, on a private runtime folder and a private session bus. Going out
/// of scope ends KWin and the bus, reaps them and removes the folder.
///
/// Construction throws KwinUnavailable, saying why, when KWin is not installed or does not
/// start: for GTEST_SKIP.
class KwinSession {
public:
    KwinSession(int physicalWidth, int physicalHeight, double scale);
    ~KwinSession();
    KwinSession(const KwinSession&) = delete;
    KwinSession& operator=(const KwinSession&) = delete;

    /// Where the program under test connects.
    const WaylandDisplay& display() const { return m_display; }
    double scale() const { return m_scale; }

    /// The whole output as KWin composites it, in device pixels (made opaque); nullopt when
    /// the screenshot fails, the reason in lastError().
    std::optional<ui::Surface> captureOutput();

    /// Runs `body` as a KWin script, which may call `report(text)` with one line of text. The
    /// lines of one run come back joined by '\n' once it has run; nullopt when KWin did not
    /// run it (the reason in lastError()).
    std::optional<std::string> runScript(const std::string& body);

    /// The client area of the window with this caption (its bufferGeometry), or nullopt when
    /// there is none.
    std::optional<KwinWindowGeometry> windowGeometry(const std::string& caption);
    /// Gives that window this frame geometry, moving and resizing it as a user would; false
    /// when there is no such window.
    bool setWindowGeometry(const std::string& caption, const KwinWindowGeometry& geometry);
    /// Closes it as its close button would (xdg_toplevel.close); false when there is none.
    bool closeWindow(const std::string& caption);

    /// KWin's output so far (scripts' reports included), for failure messages.
    std::string log() const;
    /// What the last screenshot or script that failed said; empty once one succeeds.
    const std::string& lastError() const { return m_lastError; }

private:
    void start(
        const std::string& kwin, const std::string& daemon, int physicalWidth, int physicalHeight);
    /// Runs kwin_control.py with `arguments` as KWin's user, on KWin's bus.
    bool control(const std::vector<std::string>& arguments);

    double m_scale = 1;
    std::unique_ptr<RuntimeFolder> m_folder;
    WaylandDisplay m_display;
    std::string m_busAddress;
    /// kwin_control.py, copied where KWin's user can read it.
    std::string m_controlScript;
    std::unique_ptr<ServiceProcess> m_bus;
    std::unique_ptr<ServiceProcess> m_kwin;
    std::string m_lastError;
    int m_scriptRuns = 0;
};

} // namespace host::test
