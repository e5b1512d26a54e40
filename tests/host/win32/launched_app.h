// The Windows tests' view of a running new-version-installer.exe: its process, window and pixels.
#pragma once

#include "tests/support/headless_page.h"
#include "ui/paint/surface.h"
#include "ui/view/window_metrics.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <windows.h>

namespace host::test {

/// The executable under test (the build's new-version-installer.exe, or a variant of it).
std::filesystem::path installerPath();
std::filesystem::path failingPluginsInstallerPath();
/// The DLL that leaves "<its path>.loaded" beside itself when it is loaded.
std::filesystem::path plantedDllPath();

/// What the host paints for `metrics` (the application drawn by the headless host), and the
/// caption the application asks for.
using ui::test::headlessPage;
using ui::test::headlessTitle;

/// Whether this process is a copy of the test executable started by runTestInChildProcess.
bool isChildTestRun();
/// Runs one test (a gtest filter) in a new process of this executable, with this process's
/// standard output and error, and returns its exit code (nothing if it did not end in 2 min).
/// With `desktop`, the process and the windows it makes live on a new desktop of that name.
std::optional<DWORD> runTestInChildProcess(
    const std::string& testName, const wchar_t* desktop = nullptr);

/// A started executable whose standard output and error go to temporary files. The constructor
/// waits for its visible window and moves it so that the client area starts at the screen's
/// top-left corner (captures read the screen, so nothing may hang off it); it fails the test
/// (ADD_FAILURE) and leaves window() null if no window appears within 20 s. The destructor
/// closes the window, and terminates the process if it does not end.
class LaunchedApp {
public:
    explicit LaunchedApp(const std::filesystem::path& executable);
    ~LaunchedApp();
    LaunchedApp(const LaunchedApp&) = delete;
    LaunchedApp& operator=(const LaunchedApp&) = delete;

    HWND window() const { return m_window; }
    HANDLE process() const { return m_process.hProcess; }
    SIZE clientSize() const;
    std::wstring caption() const;

    /// The client area as the screen shows it.
    ui::Surface captureClient() const;
    /// The top-left `width` × `height` of the client area as the screen shows it.
    ui::Surface captureClient(int width, int height) const;
    /// Captures until the client area equals `expected` or `timeout` passes; the last capture.
    ui::Surface waitForPixels(
        const ui::Surface& expected, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// The same for the top-left of the client area, `expected`'s size.
    ui::Surface waitForTopLeftPixels(
        const ui::Surface& expected, std::chrono::milliseconds timeout = std::chrono::seconds(10));
    /// Whether the window handles a message sent to it within `timeout`.
    bool answers(std::chrono::milliseconds timeout) const;
    /// Resizes the window so that its client area is `width` × `height` physical pixels (as far
    /// as the system allows), keeping the client at the screen's corner.
    void resizeClient(int width, int height);

    /// Posts WM_CLOSE and waits up to `timeout`; the exit code, or nothing if it still runs.
    std::optional<DWORD> close(std::chrono::milliseconds timeout);
    /// Waits up to `timeout` for the process to end without asking it to; the exit code, or
    /// nothing if it still runs.
    std::optional<DWORD> waitForExit(std::chrono::milliseconds timeout);
    /// What the process wrote so far (read it after close for all of it).
    std::string standardOutput() const;
    std::string standardError() const;

private:
    void placeClientAtOrigin();

    PROCESS_INFORMATION m_process {};
    HANDLE m_stdout = nullptr;
    HANDLE m_stderr = nullptr;
    HWND m_window = nullptr;
    bool m_exited = false;
};

} // namespace host::test
