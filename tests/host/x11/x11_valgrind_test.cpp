// The X11 program under valgrind's memcheck: a normal run (frames, resizes, an expose, a new
// scale, input, close) with no memory error and no leak.
#include "tests/host/x11/x11_test_support.h"

#include <gtest/gtest.h>
#include <string>

namespace host::test {
namespace {

using ui::test::valgrindTimeout;

TEST(X11UnderValgrind, RunsAndClosesWithoutMemoryErrorsOrLeaks)
{
    const auto valgrind = ui::test::valgrindLauncher();
    if (!valgrind)
        GTEST_SKIP() << "valgrind is not installed (apt-get install valgrind): no leak check";
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    // Memcheck runs the program in its own process: the window's _NET_WM_PID is that one.
    AppProcess app(onDisplay(server.name()), *valgrind);
    const auto window = display.waitForWindowOf(app.pid(), valgrindTimeout);
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    exerciseWindow(display, *window, valgrindTimeout);
    display.sendClose(*window);
    const auto status = app.waitForExit(valgrindTimeout);
    ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
    EXPECT_EQ(*status, 0) << "memcheck found errors or leaks:\n" << app.standardError();
    EXPECT_EQ(app.standardError(), "");
}

} // namespace
} // namespace host::test
