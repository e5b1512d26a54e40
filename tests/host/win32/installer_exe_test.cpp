// new-version-installer.exe as a user gets it: its window's pixels, scale, input, output, exit.
#include "host/win32/text_encoding.h"
#include "host/win32/uia_api.h"
#include "tests/host/win32/launched_app.h"
#include "tests/host/win32/user_registry.h"
#include "tests/support/files.h"
#include "tests/support/pixel_compare.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <system_error>
#include <tlhelp32.h>

namespace {

using namespace std::chrono_literals;
using host::test::LaunchedApp;

ui::WindowMetrics metricsOf(const LaunchedApp& app, double scale)
{
    const SIZE size = app.clientSize();
    return { size.cx, size.cy, scale };
}

/// The window shows exactly the headless pixels for its client size and `scale`.
::testing::AssertionResult showsThePage(LaunchedApp& app, double scale, const std::string& name,
    std::chrono::milliseconds timeout = 10s)
{
    const auto metrics = metricsOf(app, scale);
    const ui::Surface expected = host::test::headlessPage(metrics);
    const ui::Surface actual = app.waitForPixels(expected, timeout);
    return ui::test::surfacesMatch(name, actual, expected);
}

/// The top-left `width` × `height` of `surface`.
ui::Surface topLeftOf(const ui::Surface& surface, int width, int height)
{
    ui::Surface part(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            part.setPixel(x, y, surface.pixel(x, y));
    }
    return part;
}

std::string withoutCarriageReturns(std::string text)
{
    std::erase(text, '\r');
    return text;
}

const wchar_t desktopKey[] = L"Control Panel\\Desktop";

/// Where the process has loaded the DLL `name` from, or nothing if it has not.
std::optional<std::filesystem::path> loadedModule(HANDLE process, const wchar_t* name)
{
    const HANDLE snapshot
        = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, GetProcessId(process));
    if (snapshot == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "CreateToolhelp32Snapshot failed, Windows error " << GetLastError();
        return std::nullopt;
    }
    std::optional<std::filesystem::path> found;
    MODULEENTRY32W module {};
    module.dwSize = sizeof module;
    for (BOOL more = Module32FirstW(snapshot, &module); more && !found;
         more = Module32NextW(snapshot, &module)) {
        if (_wcsicmp(module.szModule, name) == 0)
            found = module.szExePath;
    }
    CloseHandle(snapshot);
    return found;
}

TEST(InstallerExe, ShowsTheHeadlessPixelsAtItsSizeAndAfterResizes)
{
    LaunchedApp app(host::test::installerPath());
    ASSERT_NE(app.window(), nullptr);
    const auto initial = metricsOf(app, 1.0);
    EXPECT_EQ(initial, ui::WindowMetrics::fromLogical(1280, 720, 1.0));
    EXPECT_EQ(app.caption(), host::toUtf16(host::test::headlessTitle()));
    EXPECT_TRUE(showsThePage(app, 1.0, "exe-initial"));

    const struct {
        int width;
        int height;
    } sizes[] = { { 800, 600 }, { 1917, 1000 }, { 361, 203 }, { 1280, 720 } };
    for (const auto& size : sizes) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(name);
        app.resizeClient(size.width, size.height);
        EXPECT_EQ(app.clientSize().cx, size.width);
        EXPECT_EQ(app.clientSize().cy, size.height);
        EXPECT_TRUE(showsThePage(app, 1.0, "exe-resized-" + name));
    }
}

TEST(InstallerExe, AHugeWindowShowsItsLimitedFrameAndGivesWayToTheNextSize)
{
    LaunchedApp app(host::test::installerPath());
    ASSERT_NE(app.window(), nullptr);
    ASSERT_TRUE(showsThePage(app, 1.0, "exe-before-huge"));

    // Any program can make another's window this large. The frame stays within the view
    // layer's limit, smaller than the window, and shows at its top-left.
    app.resizeClient(32767, 32767);
    EXPECT_TRUE(app.answers(60s)) << "the program stopped answering at the huge size";
    const SIZE huge = app.clientSize();
    const ui::Surface frame = host::test::headlessPage(metricsOf(app, 1.0));
    ASSERT_FALSE(frame.empty());
    const int width
        = std::min({ static_cast<int>(huge.cx), frame.width(), GetSystemMetrics(SM_CXSCREEN) });
    const int height = std::min(
        { static_cast<int>(huge.cy), frame.height(), GetSystemMetrics(SM_CYSCREEN) - 100 });
    const ui::Surface visible = topLeftOf(frame, width, height);
    EXPECT_TRUE(ui::test::surfacesMatch(
        "exe-huge-top-left", app.waitForTopLeftPixels(visible, 60s), visible))
        << "client " << huge.cx << "x" << huge.cy << ", frame " << frame.width() << "x"
        << frame.height();

    app.resizeClient(1280, 720);
    EXPECT_EQ(app.clientSize().cx, 1280);
    EXPECT_EQ(app.clientSize().cy, 720);
    EXPECT_TRUE(showsThePage(app, 1.0, "exe-after-huge", 60s));
    EXPECT_EQ(app.close(10s), std::optional<DWORD>(0));
    EXPECT_EQ(app.standardOutput(), "");
}

TEST(InstallerExe, LoadsNoDllLeftBesideIt)
{
    // A copy of the program in a folder of its own, as in Downloads, with DLLs planted under
    // the names of those it or the system's DLLs load: the static imports' own dependencies,
    // and what user32 and the graphics driver load when the first window is made.
    const std::filesystem::path folder = ui::test::temporaryFolder("planted-dlls");
    const std::filesystem::path program = folder / host::test::installerPath().filename();
    std::filesystem::copy_file(host::test::installerPath(), program);
    // shcore.dll is what an imported shell32 pulled in from the program's folder, before
    // wWinMain ran; shell32 is now loaded on first use, from the system folder only. UI
    // Automation (uiautomationcore and what it loads) is loaded when a client first asks.
    const char* const planted[] = { "version.dll", "uxtheme.dll", "dwmapi.dll", "imm32.dll",
        "combase.dll", "rpcrt4.dll", "shlwapi.dll", "winex11.drv", "sechost.dll", "shcore.dll",
        "shell32.dll", "uiautomationcore.dll", "oleaut32.dll", "oleacc.dll" };
    for (const char* name : planted)
        std::filesystem::copy_file(host::test::plantedDllPath(), folder / name);
    {
        LaunchedApp app(program);
        ASSERT_NE(app.window(), nullptr);
        EXPECT_TRUE(showsThePage(app, 1.0, "exe-with-planted-dlls"));
        EXPECT_EQ(loadedModule(app.process(), L"uiautomationcore.dll"), std::nullopt)
            << "UI Automation was loaded before any client asked for it";
        // What a UI Automation client sends first.
        DWORD_PTR answer = 0;
        EXPECT_NE(SendMessageTimeoutW(app.window(), WM_GETOBJECT, 0, host::uia::rootObjectId,
                      SMTO_ABORTIFHUNG, 5000, &answer),
            0);
        EXPECT_NE(answer, 0u) << "WM_GETOBJECT got no provider: UI Automation did not load";
        wchar_t system[MAX_PATH + 1] {};
        GetSystemDirectoryW(system, MAX_PATH);
        const auto automation = loadedModule(app.process(), L"uiautomationcore.dll");
        ASSERT_TRUE(automation.has_value()) << "no uiautomationcore.dll after WM_GETOBJECT";
        EXPECT_TRUE(std::filesystem::equivalent(automation->parent_path(), system))
            << "uiautomationcore.dll came from " << *automation;
        EXPECT_EQ(app.close(5s), std::optional<DWORD>(0));
    }
    for (const char* name : planted) {
        EXPECT_FALSE(std::filesystem::exists(folder / (std::string(name) + ".loaded")))
            << name << " was loaded from the program's folder";
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

TEST(InstallerExe, ScalesWindowAndPageByTheSystemDpi)
{
    // Wine fixes a process's DPI when it starts, never sends WM_DPICHANGED, and scales the
    // coordinates one process passes to the windows of a process at another DPI: the checks
    // run in a copy of this test started at 144 DPI, like the program they start, on a desktop
    // of their own (the running desktop keeps the DPI it started with).
    if (!host::test::isChildTestRun()) {
        host::test::ScopedUserValue dpi(desktopKey, L"LogPixels", 144);
        EXPECT_EQ(host::test::runTestInChildProcess(
                      "InstallerExe.ScalesWindowAndPageByTheSystemDpi", L"ui-tests-dpi-144"),
            std::optional<DWORD>(0))
            << "the test at 144 DPI failed: its output is above";
        return;
    }
    if (GetDpiForSystem() != 144)
        GTEST_SKIP() << "new processes here do not take the DPI from LogPixels";

    LaunchedApp app(host::test::installerPath());
    ASSERT_NE(app.window(), nullptr);
    // 1280 × 720 dp at scale 1.5, as far as the system lets a window outgrow the screen.
    const SIZE size = app.clientSize();
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (screenWidth >= 1920 + 200 && screenHeight >= 1080 + 200) {
        EXPECT_EQ(size.cx, 1920);
        EXPECT_EQ(size.cy, 1080);
    } else {
        EXPECT_GE(size.cx, std::min(1920, screenWidth - 100));
        EXPECT_GE(size.cy, std::min(1080, screenHeight - 100));
    }
    EXPECT_TRUE(showsThePage(app, 1.5, "exe-dpi144"));
    app.resizeClient(1001, 601);
    EXPECT_EQ(app.clientSize().cx, 1001);
    EXPECT_EQ(app.clientSize().cy, 601);
    EXPECT_TRUE(showsThePage(app, 1.5, "exe-dpi144-resized"));
}

TEST(InstallerExe, PointerAndKeyInputChangeNoPixel)
{
    LaunchedApp app(host::test::installerPath());
    ASSERT_NE(app.window(), nullptr);
    ASSERT_TRUE(showsThePage(app, 1.0, "exe-before-input"));
    const HWND window = app.window();
    POINT screen { 640, 400 };
    ClientToScreen(window, &screen);
    // Sent, not posted: each is handled before the call returns.
    const auto send = [window](UINT message, WPARAM wParam, LPARAM lParam) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result);
    };
    for (int i = 0; i < 200; ++i) {
        const LPARAM at = MAKELPARAM((i * 37) % 1280, (i * 23) % 720);
        send(WM_MOUSEMOVE, 0, at);
        send(WM_LBUTTONDOWN, MK_LBUTTON, at);
        send(WM_LBUTTONUP, 0, at);
        send(WM_RBUTTONDOWN, MK_RBUTTON, at);
        send(WM_RBUTTONUP, 0, at);
        send(WM_MOUSEWHEEL, MAKEWPARAM(0, (i % 2 ? 1 : -1) * WHEEL_DELTA),
            MAKELPARAM(screen.x, screen.y));
        send(WM_KEYDOWN, 'A' + i % 26, 1);
        send(WM_CHAR, 'a' + i % 26, 1);
        send(WM_KEYUP, 'A' + i % 26, 1u | (3u << 30));
        // Alt+F5: a system key that, unlike Alt alone, opens no system menu loop.
        send(WM_SYSKEYDOWN, VK_F5, 1u | (1u << 29));
        send(WM_SYSKEYUP, VK_F5, 1u | (1u << 29) | (3u << 30));
    }
    send(WM_MOUSELEAVE, 0, 0);
    EXPECT_TRUE(ui::test::surfacesMatch(
        "exe-after-input", app.captureClient(), host::test::headlessPage(metricsOf(app, 1.0))));
}

TEST(InstallerExe, StaysLightWhateverTheSystemAppearance)
{
    host::test::ScopedUserValue appearance(
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme",
        0);
    LaunchedApp app(host::test::installerPath());
    ASSERT_NE(app.window(), nullptr);
    EXPECT_TRUE(showsThePage(app, 1.0, "exe-dark-setting"));
    appearance.set(1);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(app.window(), WM_SETTINGCHANGE, 0,
        reinterpret_cast<LPARAM>(L"ImmersiveColorSet"), SMTO_ABORTIFHUNG, 5000, &result);
    EXPECT_TRUE(showsThePage(app, 1.0, "exe-light-setting"));
}

TEST(InstallerExe, ClosesWithExitCodeZeroWithinASecondAndPrintsNothing)
{
    LaunchedApp app(host::test::installerPath());
    ASSERT_NE(app.window(), nullptr);
    ASSERT_TRUE(showsThePage(app, 1.0, "exe-before-close"));
    const auto start = std::chrono::steady_clock::now();
    const auto exitCode = app.close(1s);
    ASSERT_TRUE(exitCode.has_value()) << "still running a second after WM_CLOSE";
    EXPECT_EQ(*exitCode, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(app.standardOutput(), "");
}

// What an installer's Restart Manager sends to close the program: it asks, then says the
// session ends. Told first that it goes on (another program refused), the program stays and
// draws; told it ends, the window is gone before the message returns and the process ends with
// 0, without the WM_CLOSE that Restart Manager sends seconds later to a program that did not.
TEST(InstallerExe, EndsWithZeroWhenRestartManagerEndsTheSession)
{
    LaunchedApp app(host::test::installerPath());
    ASSERT_NE(app.window(), nullptr);
    ASSERT_TRUE(showsThePage(app, 1.0, "exe-before-session-end"));
    const HWND window = app.window();
    const auto send = [window](UINT message, WPARAM wParam) -> std::optional<DWORD_PTR> {
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(
                window, message, wParam, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, 5000, &result)
            == 0)
            return std::nullopt;
        return result;
    };

    EXPECT_EQ(send(WM_QUERYENDSESSION, 0), std::optional<DWORD_PTR>(TRUE));
    EXPECT_EQ(send(WM_ENDSESSION, FALSE), std::optional<DWORD_PTR>(0));
    app.resizeClient(800, 600);
    EXPECT_TRUE(showsThePage(app, 1.0, "exe-session-goes-on"));

    EXPECT_EQ(send(WM_QUERYENDSESSION, 0), std::optional<DWORD_PTR>(TRUE));
    EXPECT_EQ(send(WM_ENDSESSION, TRUE), std::optional<DWORD_PTR>(0))
        << "WM_ENDSESSION was not answered within 5 s";
    EXPECT_FALSE(IsWindow(window)) << "the window was still there when WM_ENDSESSION returned";
    EXPECT_EQ(app.waitForExit(20s), std::optional<DWORD>(0))
        << "still running 20 s after the session ended, or ended with another code";
    EXPECT_EQ(app.standardOutput(), "");
}

TEST(InstallerExe, AFailingPluginPrintsOneWarningLineAndThePageStillShows)
{
    LaunchedApp app(host::test::failingPluginsInstallerPath());
    ASSERT_NE(app.window(), nullptr);
    EXPECT_TRUE(showsThePage(app, 1.0, "exe-failing-plugin"));
    EXPECT_EQ(app.close(5s), std::optional<DWORD>(0));
    EXPECT_EQ(withoutCarriageReturns(app.standardOutput()),
        "`failing_plugin` threw an error: registration check failed. The app may not function as "
        "expected until you remove this plugin from failing-plugins.json\n");
}

} // namespace
