// The X11 program serving the desktop's buses under valgrind's memcheck: registration, a
// screen reader's walk, bad calls, focus events, portal changes, accessibility turned off and
// on again, and the close, with no memory error and no leak.
#include "tests/host/linux/desktop_test_support.h"

#include <X11/Xlib.h>
#include <gtest/gtest.h>
#include <string>

namespace host::test {
namespace {

using ui::test::valgrindTimeout;

// Passes only if the program, run through the valgrind launcher, exits with status 0 and writes
// nothing to standard error after every step below.
TEST(DesktopBusesUnderValgrind, ServeAndLetGoWithoutMemoryErrorsOrLeaks)
{
    const auto valgrind = ui::test::valgrindLauncher();
    if (!valgrind)
        GTEST_SKIP() << "valgrind is not installed (apt-get install valgrind): no leak check";
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    PrivateSessionBus bus(server.name());
    BusClient session(bus.address());
    ChildProcess portal(
        { systemPython, std::string(scriptDir) + "/fake_portal.py", "1", "2" }, bus.environment());
    // Waiting for the portal's ready line puts it on the bus before the program starts and looks
    // for it.
    ASSERT_TRUE(portal.waitForOutput("ready\n")) << portal.standardError();
    // Accessibility is on before the program starts, so the wait below sees it register at
    // start-up.
    setAccessibilityStatus(session, "IsEnabled", true);
    BusClient accessibility(accessibilityBusAddress(session));
    AppProcess app(onDisplay(server.name(), bus.environment()), *valgrind);
    const auto window = display.waitForWindowOf(app.pid(), valgrindTimeout);
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    auto name = waitForApplication(accessibility, app.pid(), true, valgrindTimeout);
    ASSERT_TRUE(name) << "the program did not register; stderr: " << app.standardError();

    ChildProcess walk(
        { systemPython, std::string(scriptDir) + "/atspi_walk.py", std::to_string(app.pid()) },
        bus.environment(onDisplay(server.name())));
    const auto walked = walk.waitForExit(valgrindTimeout);
    ASSERT_TRUE(walked.has_value()) << "the walk did not end";
    EXPECT_EQ(*walked, 0) << walk.standardError();
    // Each call passes a string where GetChildAtIndex takes an index, once on an unknown object
    // and once on the root; the replies are ignored, and only memcheck's verdict at exit counts.
    for (const char* path :
        { "/org/a11y/atspi/accessible/12345", "/org/a11y/atspi/accessible/root" })
        accessibility.call(*name, path, "org.a11y.atspi.Accessible", "GetChildAtIndex",
            [](MessageWriter& out) { out.string("not an index"); });
    // Focus goes to the window and away again; sync sends both requests to the X server before the
    // portal is driven.
    XSetInputFocus(display.get(), *window, RevertToNone, CurrentTime);
    XSetInputFocus(display.get(), None, RevertToNone, CurrentTime);
    display.sync();
    // The ping is written last, so the pong awaited below comes after both appearance changes have
    // been sent.
    for (const char* command : { "set 2", "set 1", "ping" })
        portal.writeLine(command);
    EXPECT_TRUE(portal.waitForOutput("pong\n", valgrindTimeout)) << portal.standardError();
    // Turning accessibility off must make the program leave the accessibility bus, and turning it
    // on again must bring it back.
    setAccessibilityStatus(session, "IsEnabled", false);
    EXPECT_TRUE(waitForApplication(accessibility, app.pid(), false, valgrindTimeout));
    setAccessibilityStatus(session, "IsEnabled", true);
    EXPECT_TRUE(waitForApplication(accessibility, app.pid(), true, valgrindTimeout));

    // The close is sent as WM_DELETE_WINDOW; the exit status is read as memcheck's verdict, and
    // any text on standard error also fails.
    display.sendClose(*window);
    const auto status = app.waitForExit(valgrindTimeout);
    ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
    EXPECT_EQ(*status, 0) << "memcheck found errors or leaks:\n" << app.standardError();
    EXPECT_EQ(app.standardError(), "");
}

} // namespace
} // namespace host::test
