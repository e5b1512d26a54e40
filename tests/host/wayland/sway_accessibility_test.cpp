// Screen readers on Wayland: the program on sway, on a private session bus with at-spi2-core's
// accessibility bus, read by the client library screen readers use. The tree is the one the X11
// window serves; a Wayland client is never told where its window is, so screen coordinates are
// the window's own.
#include "tests/host/linux/desktop_test_support.h"
#include "tests/host/wayland/sway_session.h"

#include "program_name.h"

#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <string>

namespace host::test {
namespace {

TEST(SwayAccessibility, ScreenReaderReadsTheTreeWithTheWindowsOwnCoordinates)
{
    std::unique_ptr<SwaySession> sway;
    try {
        sway = std::make_unique<SwaySession>();
    } catch (const SwayUnavailable& unavailable) {
        GTEST_SKIP() << unavailable.what();
    }
    // The bus's services (the accessibility bus launcher) want an X display of their own; the
    // program gets none.
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    PrivateSessionBus bus(shared);
    BusClient session(bus.address());
    // The session's XDG_RUNTIME_DIR is the bus's; sway's socket is named by its full path.
    const auto& display = sway->display();
    AppProcess app(
        bus.environment({ { "WAYLAND_DISPLAY", display.runtimeDir + "/" + display.socket },
            { "DISPLAY", std::nullopt }, { "WAYLAND_SOCKET", std::nullopt } }));
    std::optional<SwayWindow> window;
    ASSERT_TRUE(waitUntil([&] { return (window = sway->findWindow(app.pid())).has_value(); }))
        << "no window on sway; stderr: " << app.standardError();

    setAccessibilityStatus(session, "IsEnabled", true);
    BusClient accessibility(accessibilityBusAddress(session));
    ASSERT_TRUE(waitForApplication(accessibility, app.pid()))
        << "the program did not register with the registry; stderr: " << app.standardError();

    ChildProcess walk(
        { systemPython, std::string(scriptDir) + "/atspi_walk.py", std::to_string(app.pid()) },
        bus.environment(onDisplay(shared)));
    const auto status = walk.waitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "the walk did not end";
    ASSERT_EQ(*status, 0) << walk.standardError();
    const std::string dump = walk.standardOutput();
    std::printf("%s", dump.c_str());

    const std::string size
        = std::to_string(window->logical.width) + "x" + std::to_string(window->logical.height);
    EXPECT_NE(dump.find("application \"new-version-installer\" toolkit=ui version=2.0.0\n"),
        std::string::npos);
    // sway shows the window it focuses as activated, keyboard or none.
    EXPECT_NE(dump.find("  frame \"New Version Installer\" "
                        "states=active,enabled,resizable,sensitive,showing,visible "),
        std::string::npos);
    EXPECT_NE(dump.find("window=0,0 " + size + " screen=0,0 " + size + " layer=window"),
        std::string::npos)
        << "the frame is sway's " << size;
    EXPECT_NE(dump.find("    heading \"Шинэ хувилбар суулгагч\" level:1 "), std::string::npos);
    EXPECT_NE(dump.find("window=16,18 252x28 screen=16,18 252x28 layer=widget"), std::string::npos);
    // The version line is centred in the body, below the top bar, at whatever size sway gave.
    static const std::regex label(
        R"(    label "i am version 2" .* window=(\d+),(\d+) (\d+)x(\d+) screen=(\d+),(\d+) )");
    std::smatch match;
    ASSERT_TRUE(std::regex_search(dump, match, label)) << dump;
    EXPECT_EQ(match[1], match[5]);
    EXPECT_EQ(match[2], match[6]);
    const double centreX = std::stoi(match[1]) + std::stoi(match[3]) / 2.0;
    const double centreY = std::stoi(match[2]) + std::stoi(match[4]) / 2.0;
    constexpr double topBarHeight = 64.0;
    EXPECT_NEAR(centreX, window->logical.width / 2.0, 1.0);
    EXPECT_NEAR(centreY, topBarHeight + (window->logical.height - topBarHeight) / 2.0, 1.0);
    EXPECT_EQ(dump.find("focusable"), std::string::npos);

    sway->command(std::string("[app_id=\"") + ui::appId + "\"] kill");
    const auto exit = app.waitForExit(settleTimeout);
    ASSERT_TRUE(exit.has_value()) << "still running after sway's kill";
    EXPECT_EQ(*exit, 0) << app.standardError();
    EXPECT_EQ(app.standardError(), "");
}

} // namespace
} // namespace host::test
