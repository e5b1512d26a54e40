// The X11 program and the desktop's buses: no service activated that is not running, the
// settings portal's light/dark preference followed while the page stays light, and an idle
// window that wakes for nothing.
#include "tests/host/linux/desktop_test_support.h"
#include "ui/paint/png.h"

#include <X11/Xlib.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace host::test {
namespace {

/// The context switches of every thread of `pid` so far: each is a wake-up.
long contextSwitches(pid_t pid)
{
    long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.find("ctxt_switches:") != std::string::npos)
                total += std::atol(line.substr(line.find(':') + 1).c_str());
        }
    }
    return total;
}

/// Waits until the program `pid` has a connection on the bus, and returns its name.
std::optional<std::string> waitForConnection(BusClient& bus, pid_t pid)
{
    const auto deadline = Clock::now() + settleTimeout;
    do {
        if (auto name = connectionOf(bus, pid))
            return name;
        std::this_thread::sleep_for(10ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

TEST(DesktopBuses, ActivateNoServiceThatIsNotRunning)
{
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    PrivateSessionBus bus(server.name());
    // A portal the bus could start: it would leave a mark.
    const std::string mark = bus.services() + "/portal-was-started";
    std::ofstream(bus.services() + "/org.freedesktop.portal.Desktop.service")
        << "[D-BUS Service]\nName=org.freedesktop.portal.Desktop\nExec=/bin/touch " << mark << "\n";
    BusClient session(bus.address());
    AppProcess app(onDisplay(server.name(), bus.environment()));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    const auto connection = waitForConnection(session, app.pid());
    ASSERT_TRUE(connection) << "the program did not connect to the session bus";
    // Its first questions went out before it could answer this.
    ASSERT_TRUE(ping(session, *connection));
    EXPECT_FALSE(hasOwner(session, "org.a11y.Bus")) << "the accessibility bus launcher was started";
    EXPECT_FALSE(hasOwner(session, "org.freedesktop.portal.Desktop")) << "the portal was started";
    EXPECT_FALSE(std::filesystem::exists(mark)) << "the portal was started";
    EXPECT_TRUE(display.windowShows(*window, headlessFrame(1280, 720, 1.0).surface, "no-service"));
    display.sendClose(*window);
    const auto status = app.waitForExit(5s);
    ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(app.standardOutput(), "");
    EXPECT_EQ(app.standardError(), "");
}

TEST(DesktopAppearance, FollowsThePortalWhileThePageStaysLight)
{
    const auto light = ui::readPngFile(UI_GOLDEN_DIR "/page/page-1280x720@1.png");
    // Version 1 portals have Read only, whose value comes wrapped in one more variant.
    for (const char* version : { "2", "1" }) {
        SCOPED_TRACE(std::string("portal version ") + version);
        PrivateXvfb server(1920, 1080);
        TestDisplay display(server.name());
        PrivateSessionBus bus(server.name());
        ChildProcess portal(
            { systemPython, std::string(scriptDir) + "/fake_portal.py", "1", version },
            bus.environment());
        ASSERT_TRUE(portal.waitForOutput("ready\n")) << portal.standardError();
        AppProcess app(onDisplay(server.name(), bus.environment({ { "UI_DEBUG_STATS", "1" } })));
        const auto window = display.waitForWindowOf(app.pid());
        ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
        ASSERT_TRUE(
            portal.waitForOutput(std::string("read ") + (*version == '2' ? "ReadOne" : "Read")))
            << portal.standardOutput() << portal.standardError();
        EXPECT_TRUE(display.windowShows(*window, light, "portal-dark"));
        // Light, dark again, no preference (light); the round trip comes back after all three.
        for (const char* command : { "set 2", "set 1", "set 0", "ping" })
            portal.writeLine(command);
        ASSERT_TRUE(portal.waitForOutput("pong\n")) << portal.standardError();
        EXPECT_TRUE(display.windowKeepsShowing(*window, light, "portal-changes", 200ms));
        display.sendClose(*window);
        const auto status = app.waitForExit(5s);
        ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
        EXPECT_EQ(*status, 0);
        EXPECT_NE(app.standardError().find("appearances=light,dark,light,dark,light\n"),
            std::string::npos)
            << app.standardError();
        // The page ignores the appearance: nothing was painted again.
        const auto stats = host::test::parsePrintedStats(app.standardError());
        ASSERT_TRUE(stats) << app.standardError();
        EXPECT_EQ(stats->paints, 1) << app.standardError();
    }
}

TEST(DesktopBuses, IdleWindowWakesForNothingWithEveryBusConnected)
{
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    PrivateSessionBus bus(server.name());
    BusClient session(bus.address());
    ChildProcess portal(
        { systemPython, std::string(scriptDir) + "/fake_portal.py", "1", "2" }, bus.environment());
    ASSERT_TRUE(portal.waitForOutput("ready\n")) << portal.standardError();
    setAccessibilityStatus(session, "IsEnabled", true);
    BusClient accessibility(accessibilityBusAddress(session));
    AppProcess app(onDisplay(server.name(), bus.environment()));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    const auto name = waitForApplication(accessibility, app.pid());
    ASSERT_TRUE(name) << "the program did not register with the registry";
    ASSERT_TRUE(portal.waitForOutput("read ReadOne"));
    // Asked something, as a screen reader would, then left alone.
    auto reply = accessibility.call(
        *name, "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible", "GetChildren");
    ASSERT_EQ(errorName(*reply), "");
    ASSERT_TRUE(display.windowShows(*window, headlessFrame(1280, 720, 1.0).surface, "idle"));
    std::this_thread::sleep_for(300ms);
    const long before = contextSwitches(app.pid());
    std::this_thread::sleep_for(1500ms);
    const long after = contextSwitches(app.pid());
    EXPECT_EQ(after - before, 0) << "the idle program woke up " << after - before << " times";
    display.sendClose(*window);
    const auto status = app.waitForExit(5s);
    ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(app.standardError(), "");
}

} // namespace
} // namespace host::test
