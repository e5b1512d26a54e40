// The settings portal on Wayland: the program on sway, on a private session bus with the fake
// portal, draws its text at the portal's text-scaling factor, at start and as it changes, within
// GNOME's range, and keeps the last factor when the portal says something that is none.
#include "program_name.h"
#include "tests/host/linux/desktop_test_support.h"
#include "tests/host/wayland/sway_session.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace host::test {
namespace {

TEST(SwayTextScale, TheWindowDrawsThePortalsTextScalingFactor)
{
    std::unique_ptr<SwaySession> sway;
    try {
        sway = std::make_unique<SwaySession>();
    } catch (const SwayUnavailable& unavailable) {
        GTEST_SKIP() << unavailable.what();
    }
    // Only the portal is on this bus: nothing it could start needs a display.
    PrivateSessionBus bus("");
    const std::string setting = "org.gnome.desktop.interface text-scaling-factor";
    ChildProcess portal(
        { systemPython, std::string(scriptDir) + "/fake_portal.py", "0", "2", "--setting",
            "org.gnome.desktop.interface", "text-scaling-factor", "d", "1.5" },
        bus.environment());
    ASSERT_TRUE(portal.waitForOutput("ready\n")) << portal.standardError();
    // The session's XDG_RUNTIME_DIR is the bus's; sway's socket is named by its full path.
    const auto& display = sway->display();
    AppProcess app(
        bus.environment({ { "WAYLAND_DISPLAY", display.runtimeDir + "/" + display.socket },
            { "DISPLAY", std::nullopt }, { "WAYLAND_SOCKET", std::nullopt } }));
    std::optional<SwayWindow> window;
    ASSERT_TRUE(waitUntil([&] { return (window = sway->findWindow(app.pid())).has_value(); }))
        << "no window on sway; stderr: " << app.standardError();
    ASSERT_TRUE(portal.waitForOutput("read ReadOne " + setting + "\n"))
        << portal.standardOutput() << portal.standardError();
    // sway tiles the window: the page at the size it gave, at the output's scale 1.
    const auto area = window->physical();
    const auto page = [&](double textScale) {
        return ui::test::headlessPage({ area.width, area.height, 1.0 }, { .textScale = textScale });
    };
    const auto capture = sway->windowOf(app.pid());
    EXPECT_TRUE(showsWithin(capture, page(1.5), "sway-text-scale-1.5"));

    // Each from the one before; a value that is no factor keeps the last one.
    const struct {
        const char* value;
        double textScale;
        bool changes;
    } steps[] = {
        { "d 2", 2, true },
        { "d 10", 3, true },
        { "s 'large'", 3, false },
    };
    int pings = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        portal.writeLine("change " + setting + " " + step.value);
        // The program has taken the change when the round trip comes back.
        const std::string pong = "pong " + std::to_string(++pings) + "\n";
        portal.writeLine("ping " + std::to_string(pings));
        ASSERT_TRUE(portal.waitForOutput(pong)) << portal.standardError();
        const std::string name = std::string("sway-text-scale-") + step.value;
        if (step.changes)
            EXPECT_TRUE(showsWithin(capture, page(step.textScale), name));
        else
            EXPECT_TRUE(keepsShowing(capture, page(step.textScale), name, 500ms));
    }

    sway->command(std::string("[app_id=\"") + ui::appId + "\"] kill");
    const auto exit = app.waitForExit(settleTimeout);
    ASSERT_TRUE(exit.has_value()) << "still running after sway's kill";
    EXPECT_EQ(*exit, 0) << app.standardError();
    EXPECT_EQ(app.standardError(), "");
}

} // namespace
} // namespace host::test
