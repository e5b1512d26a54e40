// The Win32 window in this process: start-up order, tasks, frames, sizes, DPI, appearance, input.
#include "app/app.h"
#include "host/win32/desktop_settings.h"
#include "host/win32/text_encoding.h"
#include "host/win32/win32_window.h"
#include "tests/host/win32/launched_app.h"
#include "tests/host/win32/user_registry.h"
#include "tests/host/win32/window_messages.h"
#include "tests/support/pixel_compare.h"
#include "ui/view/box_views.h"
#include "ui/view/input_handlers.h"
#include "ui/view/run_application.h"
#include "ui/view/window_binding.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using host::test::handlePendingMessages;
using host::test::personalizeKey;

// GetClientRect reports from 0, 0, so right and bottom are the client width and height in pixels,
// paired here with the scale the caller expects.
ui::WindowMetrics clientMetrics(const host::Win32Window& window, double scale)
{
    RECT client {};
    GetClientRect(window.handle(), &client);
    return { client.right, client.bottom, scale };
}

// Captions longer than 511 characters are cut off, and the zeroed buffer gives an empty string if
// the call fails.
std::wstring captionOf(HWND window)
{
    wchar_t text[512] {};
    GetWindowTextW(window, text, 512);
    return text;
}

/// A window started the way the entry point starts it, up to (not including) show().
class Win32WindowTest : public ::testing::Test {
protected:
    // The window must exist before app::main() runs. runUntilIdle then handles the start-up tasks,
    // so each test begins with the first frame drawn and the window still hidden.
    Win32WindowTest()
        : window(GetModuleHandleW(nullptr))
    {
        app::main();
        window.runUntilIdle();
    }

    host::Win32Window window;
};

// Start-up tasks run before the window is shown, but not for ever: one that keeps queueing
// another (it did a million times under Wine, and the window never appeared) is left to the
// message loop after as many turns as every host allows, and the window shows and closes.
TEST(Win32WindowStartup, ATaskThatKeepsQueueingAnotherDoesNotHoldTheWindowBack)
{
    host::Win32Window window(GetModuleHandleW(nullptr));
    app::main();
    int runs = 0;
    // The task captures `again` by reference, so each run posts the same function object once
    // more; `again` lives until the end of the test.
    std::function<void()> again = [&] {
        ++runs;
        window.binding().postTask(again);
    };
    window.binding().postTask(again);
    // runUntilIdle has to return even though the queue never empties, and runs must stay within
    // ui::startupTaskTurns.
    window.runUntilIdle();
    EXPECT_LE(runs, ui::startupTaskTurns);
    window.show(SW_SHOWNOACTIVATE);
    EXPECT_TRUE(IsWindowVisible(window.handle()));
    // Counting from here separates the runs made by the message loop from those made before
    // show().
    const int beforeTheLoop = runs;
    // Posted, not sent, so the close is handled inside runMessageLoop, which then returns exit
    // code 0.
    PostMessageW(window.handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window.runMessageLoop(), 0);
    EXPECT_GT(runs, beforeTheLoop) << "the task no longer ran once the window was shown";
}

TEST_F(Win32WindowTest, DrawsTheFirstFrameBeforeItIsShown)
{
    EXPECT_FALSE(IsWindowVisible(window.handle()));
    // The expected scale comes from the window's own DPI, so the test holds on any monitor; the
    // 1280 × 720 check applies only at scale 1.
    const double scale = host::scaleForDpi(GetDpiForWindow(window.handle()));
    const auto metrics = clientMetrics(window, scale);
    EXPECT_EQ(window.binding().metrics(), metrics);
    if (scale == 1.0) {
        EXPECT_EQ(metrics, ui::WindowMetrics::fromLogical(1280, 720, 1.0)) << "1280 × 720 dp";
    }
    // The Win32 frame must match the headless render for the same metrics.
    EXPECT_TRUE(ui::test::surfacesMatch(
        "win32-first-frame", window.binding().surface(), host::test::headlessPage(metrics)));
    EXPECT_EQ(captionOf(window.handle()), host::toUtf16(window.binding().title()));
    EXPECT_FALSE(window.binding().title().empty());

    // Showing paints what is there: no new frame.
    const int frames = window.binding().stats().frames;
    window.show(SW_SHOWNOACTIVATE);
    handlePendingMessages(window);
    EXPECT_TRUE(IsWindowVisible(window.handle()));
    EXPECT_EQ(window.binding().stats().frames, frames);
}

TEST_F(Win32WindowTest, RunsPostedTasksFromTheLoopInOrder)
{
    std::vector<std::string> ran;
    window.binding().postTask([&] {
        ran.push_back("first");
        // This nested post is queued while "first" runs, so it goes behind "second", which was
        // already waiting.
        window.binding().postTask([&] { ran.push_back("posted by first"); });
    });
    window.binding().postTask([&] { ran.push_back("second"); });
    EXPECT_TRUE(ran.empty()) << "postTask never runs the task itself";
    handlePendingMessages(window);
    EXPECT_EQ(ran, (std::vector<std::string> { "first", "second", "posted by first" }));
}

TEST_F(Win32WindowTest, RethrowsFromTheLoopWhatATaskThrew)
{
    // The window catches the exception and runMessageLoop throws it again, while the quit task
    // behind it stays queued.
    window.binding().postTask([] { throw std::runtime_error("the task failed"); });
    // PostQuitMessage(7) gives the second loop its exit code, so a 7 proves the queue outlived the
    // throw.
    window.binding().postTask([] { PostQuitMessage(7); });
    try {
        window.runMessageLoop();
        FAIL() << "the loop ended without the task's exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the task failed");
    }
    // The rest of the queue still runs afterwards.
    EXPECT_EQ(window.runMessageLoop(), 7);
}

TEST_F(Win32WindowTest, AfterAnErrorHandlesNoMessageUntilItIsRethrown)
{
    window.show(SW_SHOWNOACTIVATE);
    handlePendingMessages(window);
    const ui::WindowMetrics metrics = window.binding().metrics();
    const ui::FrameStats stats = window.binding().stats();
    window.binding().postTask([] { throw std::runtime_error("the task failed"); });
    // Dispatched the way a modal move or size loop does it: nothing rethrows in between.
    MSG message {};
    // DispatchMessageW alone never calls rethrowPendingError, so the error stays pending through
    // every message that follows.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&message);

    // What still arrives before the loop gets to rethrow: a resize, a colour set change.
    RECT frame { 0, 0, 640, 480 };
    // AdjustWindowRectEx grows the 640 × 480 client rectangle to the outer size of a
    // WS_OVERLAPPEDWINDOW without a menu, which is the size SetWindowPos takes.
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(window.handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Both messages are sent, so they are handled before the call returns and the checks below can
    // follow at once.
    SendMessageW(
        window.handle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    EXPECT_EQ(window.binding().metrics(), metrics) << "the element tree was reached";
    EXPECT_EQ(window.binding().stats(), stats) << "a frame was drawn";

    // Closing still destroys the window, and leaves the exit to the entry point's report.
    SendMessageW(window.handle(), WM_CLOSE, 0, 0);
    // A null handle shows that WM_CLOSE destroyed the window even with the error pending.
    EXPECT_EQ(window.handle(), nullptr);
    EXPECT_FALSE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "the window posted WM_QUIT after the error";
    try {
        // Called directly, this finds the error still held after the window is gone.
        window.rethrowPendingError();
        FAIL() << "the task's exception was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the task failed");
    }
}

TEST_F(Win32WindowTest, CloseEndsTheLoopWithExitCodeZero)
{
    window.show(SW_SHOWNOACTIVATE);
    // Posted so that runMessageLoop handles the close. Destroying the window ends the loop with 0
    // and clears the handle.
    PostMessageW(window.handle(), WM_CLOSE, 0, 0);
    EXPECT_EQ(window.runMessageLoop(), 0);
    EXPECT_EQ(window.handle(), nullptr);
}

TEST_F(Win32WindowTest, AFrameAfterTheWindowIsGoneInvalidatesNoOtherWindow)
{
    // Another window on the desktop, painted and valid.
    const HWND other = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr) << "Windows error " << GetLastError();
    UpdateWindow(other);
    // ValidateRect empties the update region, so GetUpdateRect later returns nonzero only if
    // something invalidated this window afterwards.
    ValidateRect(other, nullptr);

    window.show(SW_SHOWNOACTIVATE);
    PostMessageW(window.handle(), WM_CLOSE, 0, 0);
    ASSERT_EQ(window.runMessageLoop(), 0);
    ASSERT_EQ(window.handle(), nullptr);
    // The frame is asked for after the handle became null. InvalidateRect given a null window acts
    // on all windows, and the other window's update region would show that.
    window.binding().requestFrame();
    window.runUntilIdle();
    EXPECT_FALSE(GetUpdateRect(other, nullptr, FALSE)) << "another window was invalidated";
    DestroyWindow(other);
}

TEST_F(Win32WindowTest, ResizingDrawsTheFrameForTheNewClientSize)
{
    window.show(SW_SHOWNOACTIVATE);
    // The sizes mix larger, smaller and odd dimensions, and their widths all differ, so each
    // golden name below is distinct.
    const struct {
        int width;
        int height;
    } sizes[] = { { 800, 600 }, { 333, 217 }, { 1500, 400 }, { 120, 90 } };
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        RECT frame { 0, 0, size.width, size.height };
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
        SetWindowPos(window.handle(), nullptr, 0, 0, frame.right - frame.left,
            frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Drawn while handling WM_SIZE: no message needs to run first.
        const auto metrics = clientMetrics(window, window.binding().metrics().scale);
        EXPECT_EQ(window.binding().metrics(), metrics);
        EXPECT_TRUE(ui::test::surfacesMatch("win32-resized-" + std::to_string(size.width),
            window.binding().surface(), host::test::headlessPage(metrics)));
    }
}

TEST_F(Win32WindowTest, MinimisedKeepsTheLastMetricsAndFrame)
{
    window.show(SW_SHOWNOACTIVATE);
    handlePendingMessages(window);
    const ui::WindowMetrics metrics = window.binding().metrics();
    const ui::Surface surface = window.binding().surface();
    const ui::FrameStats stats = window.binding().stats();

    // Minimising leaves a zero-size client area. The binding keeps the metrics from before and
    // draws no frame.
    ShowWindow(window.handle(), SW_MINIMIZE);
    handlePendingMessages(window);
    EXPECT_EQ(window.binding().metrics(), metrics);
    EXPECT_EQ(window.binding().stats(), stats) << "no frame for a minimised window";

    ShowWindow(window.handle(), SW_RESTORE);
    handlePendingMessages(window);
    EXPECT_EQ(window.binding().metrics(), metrics);
    EXPECT_EQ(window.binding().surface(), surface);
}

TEST_F(Win32WindowTest, DpiChangeTakesTheSuggestedRectangleAndTheNewScale)
{
    window.show(SW_SHOWNOACTIVATE);
    // The system sends these when the window moves to a monitor of another DPI.
    const struct {
        unsigned dpi;
        double scale;
        RECT suggested;
    } changes[] = {
        { 144, 1.5, { 10, 20, 10 + 1200, 20 + 700 } },
        { 120, 1.25, { 0, 0, 1000, 600 } },
        { 192, 2.0, { 5, 5, 5 + 1400, 5 + 900 } },
        { 96, 1.0, { 30, 40, 30 + 1296, 40 + 759 } },
    };
    for (const auto& change : changes) {
        SCOPED_TRACE("DPI " + std::to_string(change.dpi));
        // Copied so that the table's rectangle stays intact for the comparison, whatever the
        // handler does through the pointer.
        RECT suggested = change.suggested;
        // The DPI goes in both halves of wParam, x and y, as the system sends it, and lParam
        // points to the suggested outer rectangle.
        SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(change.dpi, change.dpi),
            reinterpret_cast<LPARAM>(&suggested));
        RECT frame {};
        GetWindowRect(window.handle(), &frame);
        // The window must take the suggested rectangle exactly, edge by edge.
        EXPECT_EQ(frame.left, change.suggested.left);
        EXPECT_EQ(frame.top, change.suggested.top);
        EXPECT_EQ(frame.right, change.suggested.right);
        EXPECT_EQ(frame.bottom, change.suggested.bottom);
        // The expected scale is the DPI over 96: 144 gives 1.5, 120 gives 1.25, 192 gives 2.0 and
        // 96 gives 1.0.
        const auto metrics = clientMetrics(window, change.scale);
        EXPECT_EQ(window.binding().metrics(), metrics);
        EXPECT_TRUE(ui::test::surfacesMatch("win32-dpi-" + std::to_string(change.dpi),
            window.binding().surface(), host::test::headlessPage(metrics)));
    }
}

TEST_F(Win32WindowTest, DpiChangeWithoutARectangleIsIgnoredAndResizesStillDraw)
{
    window.show(SW_SHOWNOACTIVATE);
    handlePendingMessages(window);
    const ui::WindowMetrics metrics = window.binding().metrics();
    // The system always suggests a rectangle; any process can send the message without one.
    SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(144, 144), 0);
    handlePendingMessages(window);
    // With no rectangle to read, the handler leaves the metrics untouched, scale included.
    EXPECT_EQ(window.binding().metrics(), metrics);

    RECT frame { 0, 0, 700, 500 };
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(window.handle(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
        SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The old scale still applies after the resize, which shows that the ignored message did not
    // change it.
    const auto resized = clientMetrics(window, metrics.scale);
    EXPECT_EQ(window.binding().metrics(), resized);
    EXPECT_TRUE(ui::test::surfacesMatch("win32-after-dpi-change-without-rectangle",
        window.binding().surface(), host::test::headlessPage(resized)));
}

// ImmersiveColorSet names the colours, other changes name another setting or none: each reads
// the settings again.
TEST_F(Win32WindowTest, EverySettingChangeRereadsTheAppearanceAndKeepsTheLightPage)
{
    window.show(SW_SHOWNOACTIVATE);
    handlePendingMessages(window);
    const ui::Surface lightPage = window.binding().surface();
    // Starts light, and when the test ends puts back the user's own setting, or deletes it if
    // there was none.
    host::test::ScopedUserValue setting(personalizeKey, L"AppsUseLightTheme", 1);

    for (const wchar_t* changed : { L"ImmersiveColorSet", L"Environment", L"" }) {
        SCOPED_TRACE(host::toUtf8(changed));
        // An empty name is none: the message then carries no text at all.
        const LPARAM named = *changed != L'\0' ? reinterpret_cast<LPARAM>(changed) : 0;
        // 0 is the dark value, as the SystemAppearance test shows.
        setting.set(0);
        const int paints = window.binding().stats().paints;
        SendMessageW(window.handle(), WM_SETTINGCHANGE, 0, named);
        // The appearance is read again while the message is handled, so it is already dark when
        // SendMessageW returns.
        EXPECT_EQ(window.binding().desktopSettings().appearance, ui::Appearance::Dark);
        // The frame repainted nothing, so nothing is shown again: no WM_PAINT is on its way.
        EXPECT_EQ(window.binding().stats().paints, paints);
        EXPECT_FALSE(GetUpdateRect(window.handle(), nullptr, FALSE))
            << "a frame that repainted nothing invalidated the window";
        // Handling what is queued lets any late paint happen before the surface is compared with
        // the light page.
        handlePendingMessages(window);
        EXPECT_TRUE(
            ui::test::surfacesMatch("win32-dark-setting", window.binding().surface(), lightPage))
            << "the page has no dark theme and stays light";

        // Back to light for the next pass, which must see dark again after its own set(0).
        setting.set(1);
        SendMessageW(window.handle(), WM_SETTINGCHANGE, 0, named);
        EXPECT_EQ(window.binding().desktopSettings().appearance, ui::Appearance::Light);
    }
}

TEST(SystemAppearance, ZeroIsDarkAndAnythingElseOrNothingIsLight)
{
    const struct {
        // An empty optional stands for no registry value at all.
        std::optional<DWORD> value;
        ui::Appearance expected;
    } cases[] = {
        { 0, ui::Appearance::Dark },
        { 1, ui::Appearance::Light },
        { 2, ui::Appearance::Light },
        { std::nullopt, ui::Appearance::Light },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? std::to_string(*c.value) : "missing");
        // value_or(1) gives the constructor a value to write. In the missing case that value is
        // deleted next, and the object still restores the user's value afterwards.
        host::test::ScopedUserValue setting(
            personalizeKey, L"AppsUseLightTheme", c.value.value_or(1));
        if (!c.value)
            RegDeleteKeyValueW(HKEY_CURRENT_USER, personalizeKey, L"AppsUseLightTheme");
        EXPECT_EQ(host::readDesktopSettings().appearance, c.expected);
    }
}

TEST_F(Win32WindowTest, PointerAndKeyInputChangeNothing)
{
    window.show(SW_SHOWNOACTIVATE);
    handlePendingMessages(window);
    const ui::Surface surface = window.binding().surface();
    const ui::FrameStats stats = window.binding().stats();

    const HWND handle = window.handle();
    // Wheel messages carry screen coordinates, unlike the button messages, so a client point is
    // turned into one.
    POINT screen { 200, 30 };
    ClientToScreen(handle, &screen);
    for (int i = 0; i < 50; ++i) {
        // Client coordinates step from 0, 0 up to 1225, 686 at i = 49.
        const LPARAM at = MAKELPARAM(i * 25, i * 14);
        SendMessageW(handle, WM_MOUSEMOVE, 0, at);
        // Odd turns use the left button and even turns the right one.
        SendMessageW(handle, i % 2 ? WM_LBUTTONDOWN : WM_RBUTTONDOWN, 0, at);
        SendMessageW(handle, i % 2 ? WM_LBUTTONUP : WM_RBUTTONUP, 0, at);
        SendMessageW(handle, WM_MBUTTONDOWN, 0, at);
        SendMessageW(handle, WM_MBUTTONUP, 0, at);
        // Odd turns scroll one notch away from the user, even turns one notch towards the user.
        SendMessageW(handle, WM_MOUSEWHEEL, MAKEWPARAM(0, i % 2 ? WHEEL_DELTA : -WHEEL_DELTA),
            MAKELPARAM(screen.x, screen.y));
        SendMessageW(
            handle, WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
        // Posted, so that TranslateMessage makes the characters the key handler picks up.
        PostMessageW(handle, WM_KEYDOWN, 'A' + i % 26, 1);
        // Bits 30 and 31 of lParam mark the key as previously down and now released; the repeat
        // count is 1.
        PostMessageW(handle, WM_KEYUP, 'A' + i % 26, 1u | (3u << 30));
        PostMessageW(handle, WM_KEYDOWN, VK_RETURN, 1);
        PostMessageW(handle, WM_KEYUP, VK_RETURN, 1u | (3u << 30));
    }
    SendMessageW(handle, WM_MOUSELEAVE, 0, 0);
    // Handling the queue runs the posted key messages through TranslateMessage and rethrows any
    // error.
    handlePendingMessages(window);

    EXPECT_EQ(window.binding().stats(), stats) << "no build, layout, paint or frame";
    EXPECT_EQ(window.binding().surface(), surface);
}

// One notch of the wheel scrolls as far as on the other hosts (it was 48 pixels here, 40 there),
// and a part of a notch that part of it.
TEST(Win32WindowInput, AWheelNotchScrollsAsFarAsOnEveryHost)
{
    // No app::main() here. runApplication is given a white box inside a pointer handler that keeps
    // only scroll events.
    host::Win32Window window(GetModuleHandleW(nullptr));
    std::vector<ui::PointerEvent> scrolls;
    ui::runApplication(ui::make<ui::PointerHandler>(
        [&](const ui::PointerEvent& event) {
            if (event.action == ui::PointerAction::Scroll)
                scrolls.push_back(event);
        },
        ui::make<ui::FilledBox>(0xFFFFFFFFu)));
    // runUntilIdle lets the start-up work finish, so the handler is in place before the wheel
    // messages arrive.
    window.runUntilIdle();
    POINT screen { 10, 10 };
    ClientToScreen(window.handle(), &screen);
    const LPARAM at = MAKELPARAM(screen.x, screen.y);
    // -WHEEL_DELTA is one notch towards the user, and the half notch away is expected to give half
    // the distance with the opposite sign.
    SendMessageW(window.handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, -WHEEL_DELTA), at);
    SendMessageW(window.handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA / 2), at);
    SendMessageW(window.handle(), WM_MOUSEHWHEEL, MAKEWPARAM(0, WHEEL_DELTA), at);
    ASSERT_EQ(scrolls.size(), 3u);
    EXPECT_EQ(scrolls[0].scrollY, ui::wheelNotchPixels) << "towards the user scrolls down";
    EXPECT_EQ(scrolls[1].scrollY, -ui::wheelNotchPixels / 2);
    EXPECT_EQ(scrolls[2].scrollX, ui::wheelNotchPixels);
    EXPECT_EQ(ui::wheelNotchPixels, 40.0);
}

TEST_F(Win32WindowTest, CaptionIsTheUtf8TitleInUtf16)
{
    // The title mixes Cyrillic letters with a character beyond the Basic Multilingual Plane, which
    // UTF-8 writes in four bytes and UTF-16 writes as a surrogate pair.
    window.setTitle("Шинэ хувилбар 😀");
    EXPECT_EQ(captionOf(window.handle()), L"Шинэ хувилбар \U0001F600");
}

} // namespace
