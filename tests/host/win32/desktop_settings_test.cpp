// The desktop's settings on Windows: the text size read from the registry and followed by the
// running window, and the caption that matches the appearance.
#include "app/app.h"
#include "host/win32/dark_caption.h"
#include "host/win32/desktop_settings.h"
#include "host/win32/text_encoding.h"
#include "host/win32/win32_window.h"
#include "tests/host/win32/launched_app.h"
#include "tests/host/win32/user_registry.h"
#include "tests/host/win32/window_messages.h"
#include "tests/support/pixel_compare.h"
#include "ui/view/run_application.h"
#include "ui/view/window_binding.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using host::test::RegistryValue;
using host::test::ScopedUserValue;

using host::test::handlePendingMessages;
using host::test::personalizeKey;
const wchar_t textScaleName[] = L"TextScaleFactor";

/// Ends this thread's message loop with guardExitCode after `after`, unless it ended before.
class LoopGuard {
public:
    static constexpr int guardExitCode = 99;

    explicit LoopGuard(std::chrono::milliseconds after)
        : m_timer(SetTimer(nullptr, 0, static_cast<UINT>(after.count()), &expire))
    {
        EXPECT_NE(m_timer, 0u) << "SetTimer failed, Windows error " << GetLastError();
    }
    ~LoopGuard() { KillTimer(nullptr, m_timer); }
    LoopGuard(const LoopGuard&) = delete;
    LoopGuard& operator=(const LoopGuard&) = delete;

private:
    static void CALLBACK expire(HWND, UINT, UINT_PTR timer, DWORD)
    {
        KillTimer(nullptr, timer);
        PostQuitMessage(guardExitCode);
    }

    UINT_PTR m_timer;
};

/// Above the application: calls `built` with the desktop's settings each time it is built,
/// which is once at the start and again whenever a setting changes.
class SettingsProbe : public ui::StatelessView {
public:
    SettingsProbe(std::function<void(const ui::DesktopSettings&)> onBuild, ui::ViewRef page)
        : built(std::move(onBuild))
        , child(std::move(page))
    {
    }

    const std::function<void(const ui::DesktopSettings&)> built;
    const ui::ViewRef child;

    ui::ViewRef build(ui::BuildContext& context) const override
    {
        built(ui::desktopSettingsOf(context));
        return child;
    }
};

RegistryValue bytesOfType(DWORD type, std::vector<std::uint8_t> bytes)
{
    return { type, std::move(bytes) };
}

RegistryValue text(const std::wstring& value)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.c_str());
    return { REG_SZ, { bytes, bytes + (value.size() + 1) * sizeof(wchar_t) } };
}

// Windows offers 100 to 225 percent and writes a REG_DWORD; whatever else is there (written by
// hand, by another program, or by a later Windows) gives a page that can still be shown. The
// values of other types and sizes hold bytes that, read as a little-endian DWORD regardless,
// would be 200: a reader that looked at the bytes alone would get 2.
TEST(WindowsTextSize, TextScaleFactorIsPercentWithinWhatWindowsOffersAndAnythingElseIsOne)
{
    const struct {
        const char* name;
        std::optional<RegistryValue> value;
        double expected;
    } cases[] = {
        { "no value", std::nullopt, 1.0 },
        { "100", RegistryValue::dword(100), 1.0 },
        { "150", RegistryValue::dword(150), 1.5 },
        { "225", RegistryValue::dword(225), 2.25 },
        { "99", RegistryValue::dword(99), 1.0 },
        { "226", RegistryValue::dword(226), 2.25 },
        { "0", RegistryValue::dword(0), 1.0 },
        { "0xFFFFFFFF", RegistryValue::dword(0xFFFFFFFFu), 2.25 },
        { "REG_SZ \"150\"", text(L"150"), 1.0 },
        { "REG_SZ of four bytes", text(L"\u00C8"), 1.0 },
        { "REG_QWORD 200", bytesOfType(REG_QWORD, { 200, 0, 0, 0, 0, 0, 0, 0 }), 1.0 },
        { "REG_BINARY of four bytes", bytesOfType(REG_BINARY, { 200, 0, 0, 0 }), 1.0 },
        { "REG_DWORD_BIG_ENDIAN", bytesOfType(REG_DWORD_BIG_ENDIAN, { 200, 0, 0, 0 }), 1.0 },
        { "REG_DWORD of two bytes", bytesOfType(REG_DWORD, { 200, 0 }), 1.0 },
        { "REG_DWORD of eight bytes", bytesOfType(REG_DWORD, { 200, 0, 0, 0, 0, 0, 0, 0 }), 1.0 },
        { "REG_DWORD of no bytes", bytesOfType(REG_DWORD, {}), 1.0 },
    };
    {
        // Where no accessibility setting was ever changed, as in a new Wine prefix.
        const ScopedUserValue textSize(host::accessibilityKeyPath, textScaleName);
        if (!textSize.keyExisted()) {
            SCOPED_TRACE("no Accessibility key");
            EXPECT_EQ(host::readDesktopSettings().textScale, 1.0);
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedUserValue textSize(host::accessibilityKeyPath, textScaleName);
        // The key is made in any case: "no value" is a key without it.
        textSize.set(150);
        if (c.value)
            textSize.set(*c.value);
        else
            textSize.remove();
        EXPECT_EQ(host::readDesktopSettings().textScale, c.expected);
    }
}

/// A window started the way the entry point starts it, with the application under a probe,
/// shown and painted.
class RunningWindow {
public:
    explicit RunningWindow(std::function<void(const ui::DesktopSettings&)> built)
        : window(GetModuleHandleW(nullptr))
    {
        ui::runApplication(ui::make<SettingsProbe>(std::move(built), app::myApp()));
        window.runUntilIdle();
        window.show(SW_SHOWNOACTIVATE);
        handlePendingMessages(window);
    }

    host::Win32Window window;
};

// Windows writes the value when the user moves the text size slider, and tells no window: the
// loop, asleep, wakes for the registry's change and shows the page at the new size.
TEST(WindowsTextSize, TheRunningWindowFollowsAValueWrittenWhileItSleeps)
{
    ScopedUserValue textSize(host::accessibilityKeyPath, textScaleName);
    textSize.set(100);
    RunningWindow running([](const ui::DesktopSettings& settings) {
        if (settings.textScale == 2.0)
            PostQuitMessage(0);
    });
    host::Win32Window& window = running.window;
    ASSERT_EQ(window.binding().desktopSettings().textScale, 1.0);

    // Another thread, as the settings would be another process: nothing is posted or sent.
    std::thread writer([] {
        const DWORD percent = 200;
        RegSetKeyValueW(HKEY_CURRENT_USER, host::accessibilityKeyPath, textScaleName, REG_DWORD,
            &percent, sizeof percent);
    });
    int exitCode = -1;
    {
        const LoopGuard guard(20s);
        exitCode = window.runMessageLoop();
    }
    writer.join();
    EXPECT_EQ(exitCode, 0) << "the page was not built at the new text size within 20 s";
    EXPECT_EQ(window.binding().desktopSettings().textScale, 2.0);
    const ui::WindowMetrics metrics = window.binding().metrics();
    EXPECT_TRUE(ui::test::surfacesMatch("win32-text-scale-2", window.binding().surface(),
        ui::test::headlessPage(metrics, { .textScale = 2.0 })));
}

// Where no accessibility setting was ever changed the key is missing: its parent is watched
// until it is made. Windows does not report the deletion of a watched key, only the parent
// does; the key made again is the one watched from then on.
TEST(WindowsTextSize, TheRunningWindowFollowsTheKeyFromItsCreationThroughItsDeletionAndBack)
{
    ScopedUserValue textSize(host::accessibilityKeyPath, textScaleName);
    if (textSize.keyExisted())
        GTEST_SKIP() << "HKCU\\Software\\Microsoft\\Accessibility exists here, and this test "
                        "deletes it";
    const struct {
        std::function<void()> change;
        double textScale;
    } steps[] = {
        { [&] { textSize.set(150); }, 1.5 },
        { [&] { textSize.set(200); }, 2.0 },
        { [&] { textSize.remove(true); }, 1.0 },
        { [&] { textSize.set(225); }, 2.25 },
        { [&] { textSize.set(125); }, 1.25 },
    };
    const std::size_t stepCount = std::size(steps);
    bool started = false;
    std::size_t step = 0;
    std::vector<double> built;
    // Each change is made once the page has been built with what the one before gave, from
    // inside the loop, which then sleeps until the registry wakes it.
    RunningWindow running([&](const ui::DesktopSettings& settings) {
        if (!started)
            return;
        built.push_back(settings.textScale);
        if (step < stepCount && settings.textScale == steps[step].textScale) {
            if (++step == stepCount)
                PostQuitMessage(0);
            else
                steps[step].change();
        }
    });
    started = true;
    steps[0].change();
    int exitCode = -1;
    {
        const LoopGuard guard(20s);
        exitCode = running.window.runMessageLoop();
    }
    EXPECT_EQ(exitCode, 0) << "stuck after " << step << " of " << stepCount << " changes";
    EXPECT_EQ(built, (std::vector<double> { 1.5, 2.0, 1.0, 2.25, 1.25 }));
    // The page at the last size, as the headless host draws it.
    EXPECT_TRUE(ui::test::surfacesMatch("win32-text-scale-after-key-made-again",
        running.window.binding().surface(),
        ui::test::headlessPage(running.window.binding().metrics(), { .textScale = 1.25 })));
}

// Some places change the text size with a WM_SETTINGCHANGE that names another setting or none:
// every one of them reads the settings again, without the loop's watch.
TEST(WindowsTextSize, EverySettingChangeMessageRereadsIt)
{
    ScopedUserValue textSize(host::accessibilityKeyPath, textScaleName);
    textSize.set(100);
    RunningWindow running([](const ui::DesktopSettings&) {});
    host::Win32Window& window = running.window;
    const struct {
        const wchar_t* setting;
        DWORD percent;
    } changes[] = { { L"WindowMetrics", 175 }, { nullptr, 125 }, { L"ImmersiveColorSet", 100 } };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.setting != nullptr ? host::toUtf8(change.setting) : "none named");
        textSize.set(change.percent);
        SendMessageW(
            window.handle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(change.setting));
        const double textScale = change.percent / 100.0;
        EXPECT_EQ(window.binding().desktopSettings().textScale, textScale);
        EXPECT_TRUE(ui::test::surfacesMatch("win32-text-scale-" + std::to_string(change.percent),
            window.binding().surface(),
            ui::test::headlessPage(window.binding().metrics(), { .textScale = textScale })));
    }
}

// Waiting for the registry as well as for messages must not turn into polling: once it has
// followed a change, the loop of a window with nothing to do sleeps, whether it watches the key
// or, the key missing, its parent. (A loop that spins, say on an event that stays signalled,
// wakes without end.)
TEST(Win32MessageLoop, SleepsAfterAChangeWhileNothingHappens)
{
    const struct {
        const char* name;
        bool keyExists;
        std::function<void(ScopedUserValue&)> change;
        double textScale;
    } cases[] = {
        { "a value of the key", true, [](ScopedUserValue& value) { value.set(125); }, 1.25 },
        { "the key made", false, [](ScopedUserValue& value) { value.set(150); }, 1.5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedUserValue textSize(host::accessibilityKeyPath, textScaleName);
        if (c.keyExists)
            textSize.set(100);
        else if (textSize.keyExisted())
            continue;
        RunningWindow running([&](const ui::DesktopSettings& settings) {
            if (settings.textScale == c.textScale)
                PostQuitMessage(0);
        });
        c.change(textSize);
        {
            const LoopGuard guard(20s);
            ASSERT_EQ(running.window.runMessageLoop(), 0) << "the change was not followed";
        }

        const long before = running.window.loopWakes();
        int exitCode = -1;
        {
            const LoopGuard guard(1s);
            exitCode = running.window.runMessageLoop();
        }
        const long wakes = running.window.loopWakes() - before;
        EXPECT_EQ(exitCode, LoopGuard::guardExitCode);
        // The guard's timer and the quit it posts, and a few of Wine's own (5 in all, measured); a
        // loop that spins wakes thousands of times.
        EXPECT_LE(wakes, 20) << "the loop woke " << wakes << " times in 1 s with nothing to do";
    }
}

// A pointer that has moved onto the window and rests there is nothing to do: asking the system
// to report when it leaves (TrackMouseEvent) made Wine poll the pointer from the window's queue
// every 400 ms for as long as it stayed, about 10 wakes in 4 s.
TEST(Win32MessageLoop, SleepsWhileThePointerRestsOnTheWindow)
{
    RunningWindow running([](const ui::DesktopSettings&) {});
    RECT area {};
    ASSERT_TRUE(GetWindowRect(running.window.handle(), &area));
    const POINT centre { (area.left + area.right) / 2, (area.top + area.bottom) / 2 };
    ASSERT_TRUE(SetCursorPos(centre.x - 10, centre.y - 10));
    ASSERT_TRUE(SetCursorPos(centre.x, centre.y));
    {
        // Long enough for the motion to come back from the display as mouse messages.
        const LoopGuard guard(500ms);
        running.window.runMessageLoop();
    }
    ASSERT_EQ(WindowFromPoint(centre), running.window.handle());

    const long before = running.window.loopWakes();
    {
        const LoopGuard guard(4s);
        EXPECT_EQ(running.window.runMessageLoop(), LoopGuard::guardExitCode);
    }
    const long wakes = running.window.loopWakes() - before;
    std::printf("the pointer at rest on the window: %ld wakes in 4 s\n", wakes);
    // The guard's timer and the quit it posts, and a couple of Wine's own.
    EXPECT_LE(wakes, 5) << "the loop woke " << wakes << " times in 4 s with the pointer at rest";
}

/// One request of the window through its seam, with what could be seen of it then.
struct AttributeRequest {
    DWORD attribute = 0;
    /// The BOOL asked for, or nothing when the value was not one.
    std::optional<BOOL> value;
    HWND window = nullptr;
    bool windowVisible = false;

    bool operator==(const AttributeRequest&) const = default;
};

std::ostream& operator<<(std::ostream& out, const AttributeRequest& request)
{
    out << "{attribute " << request.attribute << ", ";
    if (request.value)
        out << (*request.value ? "TRUE" : "FALSE");
    else
        out << "no BOOL";
    return out << (request.windowVisible ? ", visible}" : ", hidden}");
}

/// Stands in for DwmSetWindowAttribute: records what is asked and refuses the attributes in
/// `refused` as a system without them does.
class AttributeRecorder {
public:
    explicit AttributeRecorder(std::set<DWORD> refused = {})
        : m_refused(std::move(refused))
    {
    }

    host::WindowAttributeSetter setter()
    {
        return [this](HWND window, DWORD attribute, const void* value, DWORD size) {
            AttributeRequest request;
            request.attribute = attribute;
            if (value != nullptr && size == sizeof(BOOL))
                request.value = *static_cast<const BOOL*>(value);
            request.window = window;
            request.windowVisible = IsWindowVisible(window) != FALSE;
            requests.push_back(request);
            return m_refused.contains(attribute) ? E_INVALIDARG : S_OK;
        };
    }

    std::vector<AttributeRequest> requests;

private:
    std::set<DWORD> m_refused;
};

AttributeRequest hiddenRequest(DWORD attribute, BOOL value)
{
    return { attribute, value, nullptr, false };
}

/// The requests without their windows, which the test checks apart.
std::vector<AttributeRequest> withoutWindows(std::vector<AttributeRequest> requests, HWND window)
{
    for (auto& request : requests) {
        EXPECT_EQ(request.window, window) << "asked for another window";
        request.window = nullptr;
    }
    return requests;
}

// The caption matches the desktop before the window first shows. Windows 10 before 20H1 knows
// the dark caption as attribute 19 and refuses 20; Wine and older systems may refuse both, and
// then the window is as it was, the page shown and closed as always.
TEST(DarkCaption, IsAskedForBeforeTheWindowShowsAndWithTheEarlierAttributeWhenRefused)
{
    const struct {
        const char* name;
        DWORD appsUseLightTheme;
        std::set<DWORD> refused;
        std::vector<AttributeRequest> expected;
    } cases[] = {
        { "light", 1, {}, { hiddenRequest(20, FALSE) } },
        { "dark", 0, {}, { hiddenRequest(20, TRUE) } },
        { "dark, 20 refused", 0, { 20 }, { hiddenRequest(20, TRUE), hiddenRequest(19, TRUE) } },
        { "light, 20 refused", 1, { 20 }, { hiddenRequest(20, FALSE), hiddenRequest(19, FALSE) } },
        { "dark, both refused", 0, { 19, 20 },
            { hiddenRequest(20, TRUE), hiddenRequest(19, TRUE) } },
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        host::test::ScopedUserValue appearance(
            personalizeKey, L"AppsUseLightTheme", c.appsUseLightTheme);
        AttributeRecorder recorder(c.refused);
        host::Win32Window window(GetModuleHandleW(nullptr), ui::defaultWindowWidth,
            ui::defaultWindowHeight, recorder.setter());
        EXPECT_EQ(withoutWindows(recorder.requests, window.handle()), c.expected);

        app::main();
        window.runUntilIdle();
        window.show(SW_SHOWNOACTIVATE);
        handlePendingMessages(window);
        EXPECT_TRUE(ui::test::surfacesMatch("win32-caption-" + std::to_string(i),
            window.binding().surface(), ui::test::headlessPage(window.binding().metrics())));
        PostMessageW(window.handle(), WM_CLOSE, 0, 0);
        EXPECT_EQ(window.runMessageLoop(), 0);
        EXPECT_EQ(recorder.requests.size(), c.expected.size()) << "asked again after start-up";
    }
}

// Asked again for each new appearance, from any WM_SETTINGCHANGE, and not for the many
// changes of other settings.
TEST(DarkCaption, IsAskedForAgainWhenTheAppearanceChanges)
{
    host::test::ScopedUserValue appearance(personalizeKey, L"AppsUseLightTheme", 1);
    AttributeRecorder recorder({ 20 });
    host::Win32Window window(GetModuleHandleW(nullptr), ui::defaultWindowWidth,
        ui::defaultWindowHeight, recorder.setter());
    app::main();
    window.runUntilIdle();
    window.show(SW_SHOWNOACTIVATE);
    handlePendingMessages(window);
    recorder.requests.clear();
    const struct {
        DWORD appsUseLightTheme;
        const wchar_t* setting;
        std::vector<AttributeRequest> expected;
    } changes[] = {
        { 1, L"ImmersiveColorSet", {} },
        { 0, L"ImmersiveColorSet", { { 20, TRUE, nullptr, true }, { 19, TRUE, nullptr, true } } },
        { 0, L"ImmersiveColorSet", {} },
        { 0, L"Environment", {} },
        { 1, nullptr, { { 20, FALSE, nullptr, true }, { 19, FALSE, nullptr, true } } },
    };
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE("change " + std::to_string(i));
        appearance.set(changes[i].appsUseLightTheme);
        SendMessageW(
            window.handle(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(changes[i].setting));
        EXPECT_EQ(withoutWindows(recorder.requests, window.handle()), changes[i].expected);
        recorder.requests.clear();
    }
}

// What the window uses unless it is given another: dwmapi.dll's own, from the system folder.
TEST(DarkCaption, TheSystemsSetterIsDwmapisFromTheSystemFolder)
{
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr) << "Windows error " << GetLastError();
    const BOOL dark = TRUE;
    const HRESULT result
        = host::setSystemWindowAttribute(window, host::darkCaptionAttribute, &dark, sizeof dark);
    DestroyWindow(window);
    EXPECT_NE(result, E_NOTIMPL) << "DwmSetWindowAttribute was not found";
    const HMODULE library = GetModuleHandleW(L"dwmapi.dll");
    ASSERT_NE(library, nullptr) << "dwmapi.dll is not loaded";
    wchar_t path[MAX_PATH + 1] {};
    wchar_t system[MAX_PATH + 1] {};
    GetModuleFileNameW(library, path, MAX_PATH);
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(path).parent_path(), system))
        << "dwmapi.dll came from " << std::filesystem::path(path).string();
}

} // namespace
