// The X11 program and the desktop's buses: no service activated that is not running, the
// settings portal's light/dark preference followed while the page stays light, its text-scaling
// factor left to Xft.dpi, an idle window that wakes for nothing, and accessibility buses
// announced by other programs that never accept the connection or lie across a network.
#include "tests/host/linux/desktop_test_support.h"
#include "ui/paint/png.h"

#include <X11/Xatom.h>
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
    std::optional<std::string> name;
    waitUntil([&] { return (name = connectionOf(bus, pid)).has_value(); }, settleTimeout, 10ms);
    return name;
}

/// Where the program is told the accessibility bus's address: both are open to other programs.
enum class Announcer {
    /// AT_SPI_BUS on the X root window, which any X client may write; read when there is no
    /// session bus.
    RootWindow,
    /// Whoever owns org.a11y.Bus on the session bus when the launcher is not running.
    BusNameOwner,
};

const char* describe(Announcer announcer)
{
    return announcer == Announcer::RootWindow ? "AT_SPI_BUS on the root window"
                                              : "the owner of org.a11y.Bus";
}

/// The program on a display of its own, told `address` for the accessibility bus by
/// `announcer`; its window is shown once the program has been told it.
struct AnnouncedBusRun {
    AnnouncedBusRun(Announcer announcer, const std::string& address)
        : display(server.name())
    {
        EnvironmentChanges environment;
        if (announcer == Announcer::RootWindow) {
            XChangeProperty(display.get(), display.root(), display.atom("AT_SPI_BUS"), XA_STRING, 8,
                PropModeReplace, reinterpret_cast<const unsigned char*>(address.data()),
                static_cast<int>(address.size()));
            display.sync();
            environment
                = onDisplay(server.name(), { { "DBUS_SESSION_BUS_ADDRESS", std::nullopt } });
        } else {
            bus.emplace(server.name());
            announcerProcess.emplace(std::vector<std::string> { systemPython,
                                         std::string(scriptDir) + "/fake_a11y_bus.py", address },
                bus->environment());
            environment = onDisplay(server.name(), bus->environment());
        }
        if (announcerProcess && !announcerProcess->waitForOutput("ready\n"))
            throw std::runtime_error(
                "the fake org.a11y.Bus did not start: " + announcerProcess->standardError());
        app.emplace(environment);
    }

    /// Waits until the window shows its first frame and the program has been told the address.
    ::testing::AssertionResult waitUntilTold()
    {
        const auto found = display.waitForWindowOf(app->pid());
        if (!found)
            return ::testing::AssertionFailure()
                << "no window appeared; stderr: " << app->standardError();
        window = *found;
        const auto shown
            = display.windowShows(window, headlessFrame(1280, 720, 1.0).surface, "announced");
        if (!shown)
            return shown;
        // The root window's property is read right after the first frame is on screen.
        if (!announcerProcess)
            return ::testing::AssertionSuccess();
        if (!announcerProcess->waitForOutput("address given 1\n"))
            return ::testing::AssertionFailure() << "the program never asked for the address";
        // The address reached the program before this round trip did.
        BusClient session(bus->address());
        const auto name = connectionOf(session, app->pid());
        if (!name || !ping(session, *name))
            return ::testing::AssertionFailure()
                << "the program does not answer on the session bus";
        return ::testing::AssertionSuccess();
    }

    PrivateXvfb server { 1920, 1080 };
    TestDisplay display;
    std::optional<PrivateSessionBus> bus;
    std::optional<ChildProcess> announcerProcess;
    std::optional<AppProcess> app;
    WindowId window = 0;
};

TEST(DesktopBuses, AnAccessibilityBusThatNeverAcceptsHoldsNothingUp)
{
    for (const auto announcer : { Announcer::RootWindow, Announcer::BusNameOwner }) {
        SCOPED_TRACE(describe(announcer));
        StuckListener listener;
        AnnouncedBusRun run(announcer, listener.address());
        ASSERT_TRUE(run.waitUntilTold());
        // The connection to the bus never completes; the window goes on meanwhile.
        for (const auto& [width, height] : { std::pair { 800, 600 }, std::pair { 640, 360 } }) {
            const std::string name
                = "stuck-bus-" + std::to_string(width) + "x" + std::to_string(height);
            run.display.resize(run.window, width, height);
            EXPECT_TRUE(run.display.windowShows(
                run.window, headlessFrame(width, height, 1.0).surface, name));
        }
        coverAndUncover(run.display, run.window);
        EXPECT_TRUE(run.display.windowShows(
            run.window, headlessFrame(640, 360, 1.0).surface, "stuck-bus-exposed"));
        EXPECT_TRUE(closesWithSuccess(run.display, run.window, *run.app, 5s));
        EXPECT_EQ(run.app->standardOutput(), "");
        EXPECT_EQ(run.app->standardError(), "");
    }
}

TEST(DesktopBuses, GivesUpQuietlyOnAConnectionThatTakesTooLong)
{
    StuckListener listener;
    AnnouncedBusRun run(Announcer::RootWindow, listener.address());
    ASSERT_TRUE(run.waitUntilTold());
    // Past the program's limit (5 s), with room for a loaded machine.
    std::this_thread::sleep_for(BusConnection::connectTimeout + 2s);
    // The connect() completes now, long after it was given up: whoever waited for it closes
    // the connection at once, before it says anything (a connection in use would start
    // authenticating at once).
    const auto received = listener.releaseAndRead(settleTimeout);
    ASSERT_TRUE(received) << "the connection was not closed";
    EXPECT_EQ(*received, "");
    run.display.resize(run.window, 800, 600);
    EXPECT_TRUE(run.display.windowShows(
        run.window, headlessFrame(800, 600, 1.0).surface, "given-up-800x600"));
    EXPECT_TRUE(closesWithSuccess(run.display, run.window, *run.app, 5s));
    EXPECT_EQ(run.app->standardError(), "");
}

TEST(DesktopBuses, KeepFewThreadsForBusesThatNeverAccept)
{
    // Each time accessibility goes off and on, the program asks for the address again and
    // connects anew; each connection to this listener waits in connect() for ever.
    constexpr int cycles = 30;
    StuckListener listener;
    AnnouncedBusRun run(Announcer::BusNameOwner, listener.address());
    ASSERT_TRUE(run.waitUntilTold());
    for (int cycle = 2; cycle <= cycles + 1; ++cycle) {
        run.announcerProcess->writeLine("toggle");
        ASSERT_TRUE(
            run.announcerProcess->waitForOutput("address given " + std::to_string(cycle) + "\n"))
            << run.announcerProcess->standardOutput();
    }
    // The last address reached the program before this round trip did.
    BusClient session(run.bus->address());
    const auto name = connectionOf(session, run.app->pid());
    ASSERT_TRUE(name && ping(session, *name));
    const auto threads = std::distance(
        std::filesystem::directory_iterator("/proc/" + std::to_string(run.app->pid()) + "/task"),
        std::filesystem::directory_iterator());
    // The UI thread, and a few waiting in connect().
    EXPECT_LE(threads, 1 + BusConnection::maxConnectingThreads);
    run.display.resize(run.window, 800, 600);
    EXPECT_TRUE(run.display.windowShows(
        run.window, headlessFrame(800, 600, 1.0).surface, "few-threads-800x600"));
    EXPECT_TRUE(closesWithSuccess(run.display, run.window, *run.app, 5s));
    EXPECT_EQ(run.app->standardError(), "");
}

TEST(DesktopBuses, ConnectToNoNetworkAddressAnotherProgramAnnounces)
{
    // A local session's accessibility bus is a unix socket; a TCP one from these sources would
    // send the window's text wherever another program says.
    for (const auto announcer : { Announcer::RootWindow, Announcer::BusNameOwner }) {
        for (const bool nonce : { false, true }) {
            TcpListener listener;
            const std::string address = nonce ? listener.nonceAddress() : listener.address();
            SCOPED_TRACE(std::string(describe(announcer)) + ": " + address);
            AnnouncedBusRun run(announcer, address);
            ASSERT_TRUE(run.waitUntilTold());
            // A program that takes the address connects within milliseconds of being told it.
            EXPECT_FALSE(listener.hasConnection(1s)) << "the program connected to " << address;
            EXPECT_TRUE(closesWithSuccess(run.display, run.window, *run.app, 5s));
            EXPECT_EQ(run.app->standardError(), "");
        }
    }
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

TEST(DesktopTextScale, TheX11WindowLeavesThePortalsFactorToXftDpi)
{
    // The desktop has folded its text-scaling factor into Xft.dpi, the window's whole scale;
    // the portal's factor on top would count it twice. (This Xvfb has no Xft.dpi: scale 1.)
    const std::string textScale = "org.gnome.desktop.interface text-scaling-factor";
    const auto asDesigned = ui::test::headlessPage({ 1280, 720, 1.0 }, { .textScale = 1 });
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    PrivateSessionBus bus(server.name());
    ChildProcess portal(
        { systemPython, std::string(scriptDir) + "/fake_portal.py", "1", "2", "--setting",
            "org.gnome.desktop.interface", "text-scaling-factor", "d", "2" },
        bus.environment());
    ASSERT_TRUE(portal.waitForOutput("ready\n")) << portal.standardError();
    AppProcess app(onDisplay(server.name(), bus.environment({ { "UI_DEBUG_STATS", "1" } })));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    ASSERT_TRUE(portal.waitForOutput("read ReadOne org.freedesktop.appearance color-scheme\n"))
        << portal.standardOutput() << portal.standardError();
    EXPECT_TRUE(display.windowShows(*window, asDesigned, "x11-text-scale-2"));
    // A new factor changes nothing either; a new appearance is still taken.
    for (const auto* command :
        { "change org.gnome.desktop.interface text-scaling-factor d 2.5", "set 2", "ping" })
        portal.writeLine(command);
    ASSERT_TRUE(portal.waitForOutput("pong\n")) << portal.standardError();
    EXPECT_TRUE(display.windowKeepsShowing(*window, asDesigned, "x11-text-scale-2.5", 300ms));
    EXPECT_TRUE(closesWithSuccess(display, *window, app, 5s));
    EXPECT_NE(app.standardError().find("appearances=light,dark,light\n"), std::string::npos)
        << app.standardError();
    // Not even asked for.
    EXPECT_EQ(portal.standardOutput().find(textScale), std::string::npos)
        << portal.standardOutput();
}

TEST(DesktopAppearance, ManyChangesLeaveTheStatsLineSmall)
{
    // Another process sets the pace: the program keeps nothing per change.
    constexpr int changes = 100000;
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    PrivateSessionBus bus(server.name());
    ChildProcess portal(
        { systemPython, std::string(scriptDir) + "/fake_portal.py", "2", "2" }, bus.environment());
    ASSERT_TRUE(portal.waitForOutput("ready\n")) << portal.standardError();
    AppProcess app(onDisplay(server.name(), bus.environment({ { "UI_DEBUG_STATS", "1" } })));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    ASSERT_TRUE(portal.waitForOutput("read ReadOne")) << portal.standardError();
    portal.writeLine("flood " + std::to_string(changes));
    portal.writeLine("ping");
    ASSERT_TRUE(portal.waitForOutput("pong\n", 120s)) << portal.standardError();
    EXPECT_TRUE(display.windowShows(*window, headlessFrame(1280, 720, 1.0).surface, "flood"));
    EXPECT_TRUE(closesWithSuccess(display, *window, app, 10s));
    const std::string error = app.standardError();
    const auto start = error.find("host stats:");
    ASSERT_NE(start, std::string::npos) << error.substr(0, 2000);
    const std::string line = error.substr(start, error.find('\n', start) - start);
    EXPECT_LT(line.size(), 1000u) << line.substr(0, 2000);
    // The changes are still told in order from the first.
    EXPECT_NE(line.find("appearances=light,dark,light,dark,"), std::string::npos) << line;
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
