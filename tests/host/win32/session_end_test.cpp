// The window in this process at the session's end (Restart Manager, a log-off, a shutdown), and
// the registration that has the program started again after an update.
#include "app/app.h"
#include "host/win32/restart_registration.h"
#include "host/win32/win32_window.h"
#include "tests/host/win32/launched_app.h"
#include "tests/host/win32/screen_capture.h"
#include "tests/host/win32/window_messages.h"
#include "tests/support/pixel_compare.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using host::test::handlePendingMessages;

/// How many windows of the program's class this thread has.
int programWindowsOfThisThread()
{
    int count = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM counted) {
            wchar_t className[64] {};
            GetClassNameW(window, className, 64);
            if (std::wstring_view(className) == L"NewVersionInstallerWindow")
                ++*reinterpret_cast<int*>(counted);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

/// One registration asked for, and how many of the program's windows there were then.
struct RestartRequest {
    std::optional<std::wstring> commandLine; ///< nothing for a null pointer
    DWORD flags = 0;
    int windows = 0;
};

/// Stands in for RegisterApplicationRestart: records what is asked and answers `answer`.
class RestartRecorder {
public:
    explicit RestartRecorder(HRESULT answer = S_OK)
        : m_answer(answer)
    {
    }

    host::RestartRegistrar registrar()
    {
        return [this](const wchar_t* commandLine, DWORD flags) {
            RestartRequest request;
            if (commandLine != nullptr)
                request.commandLine = commandLine;
            request.flags = flags;
            request.windows = programWindowsOfThisThread();
            requests.push_back(request);
            return m_answer;
        };
    }

    std::vector<RestartRequest> requests;

private:
    HRESULT m_answer;
};

/// A window with `registrar`, started the way the entry point starts it and shown.
struct StartedWindow {
    explicit StartedWindow(const host::RestartRegistrar& registrar = host::registerSystemRestart)
        : window(GetModuleHandleW(nullptr), ui::defaultWindowWidth, ui::defaultWindowHeight,
            host::setSystemWindowAttribute, registrar)
    {
        app::main();
        window.runUntilIdle();
        window.show(SW_SHOWNOACTIVATE);
        handlePendingMessages(window);
    }

    host::Win32Window window;
};

// Restarted after an update closed it (Restart Manager) or restarted the computer, never after
// a crash or a hang; with no arguments, since the program takes none; asked for once the window
// Restart Manager closes it through exists. A system that refuses changes nothing else.
TEST(RestartRegistration, IsForUpdatesWithoutArgumentsOnceTheWindowExistsAndARefusalChangesNothing)
{
    const struct {
        const char* name;
        HRESULT answer;
    } cases[] = {
        { "taken", S_OK },
        { "internal error", E_FAIL },
        { "command line too long", E_INVALIDARG },
        { "not implemented", E_NOTIMPL },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RestartRecorder recorder(c.answer);
        StartedWindow started(recorder.registrar());
        host::Win32Window& window = started.window;
        ASSERT_EQ(recorder.requests.size(), 1u);
        const RestartRequest& request = recorder.requests.front();
        // A null pointer and an empty string mean the same to the system: no arguments.
        EXPECT_EQ(request.commandLine.value_or(L""), L"");
        EXPECT_EQ(request.flags, DWORD(RESTART_NO_CRASH | RESTART_NO_HANG));
        EXPECT_EQ(request.flags & RESTART_NO_PATCH, 0u)
            << "not started again when an update closed it";
        EXPECT_EQ(request.flags & RESTART_NO_REBOOT, 0u)
            << "not started again after an update restarted the computer";
        EXPECT_EQ(request.windows, 1) << "registered while there was no window to close";

        EXPECT_TRUE(IsWindowVisible(window.handle()));
        EXPECT_TRUE(ui::test::surfacesMatch("win32-restart-registration",
            window.binding().surface(), host::test::headlessPage(window.binding().metrics())));
        PostMessageW(window.handle(), WM_CLOSE, 0, 0);
        EXPECT_EQ(window.runMessageLoop(), 0);
        EXPECT_EQ(recorder.requests.size(), 1u) << "registered again after start-up";
    }
}

// What the window uses unless it is given another. Wine takes any registration and keeps none
// to read back; Windows keeps it, for this test's process, until it is taken back.
TEST(RestartRegistration, TheSystemsRegistrarIsRegisterApplicationRestart)
{
    ASSERT_TRUE(host::registerForRestart(host::registerSystemRestart))
        << "RegisterApplicationRestart refused the registration";
    wchar_t commandLine[RESTART_MAX_CMD_LINE] {};
    DWORD size = RESTART_MAX_CMD_LINE;
    DWORD flags = 0;
    const HRESULT read
        = GetApplicationRestartSettings(GetCurrentProcess(), commandLine, &size, &flags);
    UnregisterApplicationRestart();
    if (read == E_NOTIMPL)
        GTEST_SKIP() << "GetApplicationRestartSettings is not implemented here (Wine): the "
                        "registration cannot be read back";
    ASSERT_EQ(read, S_OK) << "GetApplicationRestartSettings found no registration";
    EXPECT_EQ(flags, DWORD(RESTART_NO_CRASH | RESTART_NO_HANG));
    EXPECT_STREQ(commandLine, L"");
}

/// How the system says what ends the session, in lParam of both messages.
const struct {
    const char* name;
    LPARAM reason;
} sessionEnds[] = {
    { "Restart Manager", ENDSESSION_CLOSEAPP },
    { "log-off", ENDSESSION_LOGOFF },
    { "shutdown", 0 },
    { "forced log-off", ENDSESSION_CRITICAL | ENDSESSION_LOGOFF },
};

// The system may end the process as soon as WM_ENDSESSION returns: by then the window is gone,
// and the loop, busy with a task that keeps queueing another, returns 0 without another turn.
// The messages come from another thread, as they come from the system, while the loop runs.
TEST(SessionEnd, TheWindowGoesBeforeTheEndReturnsAndTheLoopEndsWithZeroAtOnce)
{
    for (const auto& end : sessionEnds) {
        SCOPED_TRACE(end.name);
        StartedWindow started;
        host::Win32Window& window = started.window;
        const HWND handle = window.handle();
        int runsWithoutTheWindow = 0;
        std::function<void()> again = [&] {
            if (!IsWindow(handle))
                ++runsWithoutTheWindow;
            window.binding().postTask(again);
        };
        window.binding().postTask(again);

        const HANDLE loopEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(loopEnded, nullptr) << "CreateEventW failed, Windows error " << GetLastError();
        const DWORD loopThread = GetCurrentThreadId();
        LRESULT answer = 0;
        bool goneOnReturn = false;
        std::thread sender([&] {
            answer = SendMessageW(handle, WM_QUERYENDSESSION, 0, end.reason);
            SendMessageW(handle, WM_ENDSESSION, TRUE, end.reason);
            goneOnReturn = !IsWindow(handle);
            // Against a hang: a loop that goes on is stopped with an exit code of its own.
            if (WaitForSingleObject(loopEnded, 30000) != WAIT_OBJECT_0)
                PostThreadMessageW(loopThread, WM_QUIT, 99, 0);
        });
        const int exitCode = window.runMessageLoop();
        SetEvent(loopEnded);
        sender.join();
        CloseHandle(loopEnded);

        EXPECT_EQ(answer, TRUE) << "WM_QUERYENDSESSION refused the end";
        EXPECT_TRUE(goneOnReturn) << "the window was still there when WM_ENDSESSION returned";
        ASSERT_NE(exitCode, 99) << "the loop went on after WM_ENDSESSION";
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(window.handle(), nullptr);
        EXPECT_EQ(runsWithoutTheWindow, 0) << "a task ran after the session had ended";
        MSG quit {};
        EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
            << "a WM_QUIT was left for the thread's next loop";
    }
}

// As when the session ends while a start-up task waits for another thread: the window goes at
// once, the loop run afterwards returns 0 without waiting, and no WM_QUIT is left behind.
TEST(SessionEnd, AnEndBeforeTheLoopRunsEndsItAtOnce)
{
    StartedWindow started;
    host::Win32Window& window = started.window;
    const HWND handle = window.handle();
    EXPECT_EQ(SendMessageW(handle, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP), TRUE);
    SendMessageW(handle, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP);
    EXPECT_FALSE(IsWindow(handle)) << "the window was still there when WM_ENDSESSION returned";
    EXPECT_EQ(window.handle(), nullptr);
    MSG quit {};
    EXPECT_FALSE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "a WM_QUIT was left for the thread's next loop";
    // The quit message is there against a hang only.
    PostQuitMessage(99);
    EXPECT_EQ(window.runMessageLoop(), 0) << "the loop did not return at once";
    PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

// Another program refused, and the system says the session goes on: the window stays, draws new
// sizes, repaints what it shows, and its loop still runs tasks.
TEST(SessionEnd, AnEndThatDidNotHappenKeepsTheWindowDrawing)
{
    for (const auto& end : sessionEnds) {
        SCOPED_TRACE(end.name);
        StartedWindow started;
        host::Win32Window& window = started.window;
        const HWND handle = window.handle();
        EXPECT_EQ(SendMessageW(handle, WM_QUERYENDSESSION, 0, end.reason), TRUE);
        SendMessageW(handle, WM_ENDSESSION, FALSE, end.reason);
        handlePendingMessages(window);
        ASSERT_EQ(window.handle(), handle) << "the window went";
        EXPECT_TRUE(IsWindowVisible(handle));

        RECT frame { 0, 0, 640, 480 };
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
        SetWindowPos(handle, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(host::test::placeClientAtOrigin(handle));
        handlePendingMessages(window);
        RECT client {};
        GetClientRect(handle, &client);
        const ui::WindowMetrics metrics { client.right, client.bottom,
            window.binding().metrics().scale };
        ASSERT_EQ(window.binding().metrics(), metrics);
        const ui::Surface page = host::test::headlessPage(metrics);
        EXPECT_TRUE(
            ui::test::surfacesMatch("win32-session-goes-on", window.binding().surface(), page));

        // Black over the client area behind the window's back: only its WM_PAINT puts the page
        // back on the screen.
        const HDC context = GetDC(handle);
        FillRect(context, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(handle, context);
        InvalidateRect(handle, nullptr, FALSE);
        UpdateWindow(handle);
        handlePendingMessages(window);
        EXPECT_TRUE(ui::test::surfacesMatch("win32-session-goes-on-repainted",
            host::test::captureClientArea(handle, client.right, client.bottom), page));

        bool ran = false;
        window.binding().postTask([&] {
            ran = true;
            PostQuitMessage(7);
        });
        EXPECT_EQ(window.runMessageLoop(), 7) << "the loop ended without running the task";
        EXPECT_TRUE(ran);
        EXPECT_EQ(window.handle(), handle);
    }
}

} // namespace
