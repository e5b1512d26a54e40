// The X11 program without an announced bus, under strace: whatever DBUS_SESSION_BUS_ADDRESS
// says short of a running bus, it makes no socket but the X server's, starts no process or
// thread, and prints nothing.
#include "tests/host/linux/desktop_test_support.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <string>
#include <utility>

namespace host::test {
namespace {

/// strace's -f slows the program down; its frames still come within seconds.
constexpr auto traceTimeout = 60s;

TEST(DesktopBuses, WithoutAnAnnouncedBusConnectNothingStartNothingAndPrintNothing)
{
    const auto strace = findOnPath("strace");
    if (!strace)
        GTEST_SKIP() << "strace is not installed (apt-get install strace): no system-call audit";
    std::system("mkdir -p '" UI_BINARY_DIR "/test-failures'");
    const std::string tracePath = UI_BINARY_DIR "/test-failures/desktop-no-bus-calls.txt";
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    ASSERT_FALSE(display.textProperty(display.root(), "AT_SPI_BUS"));
    // Addresses that name no bus, or one only a new process would provide.
    const std::optional<std::string> addresses[]
        = { std::nullopt, "", "autolaunch:", "unixexec:path=/bin/true",
              "unix:path=/tmp/x;autolaunch:", "no address at all" };
    for (const auto& address : addresses) {
        SCOPED_TRACE("DBUS_SESSION_BUS_ADDRESS=" + address.value_or("(unset)"));
        AppProcess app(onDisplay(server.name(), { { "DBUS_SESSION_BUS_ADDRESS", address } }),
            { *strace, "-f", "-qq", "-e",
                "trace=socket,socketpair,connect,clone,clone3,fork,vfork,execve", "-o",
                tracePath });
        const auto window = display.waitForProgramWindow(traceTimeout);
        ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
        // The buses are looked for right after the first frame is shown.
        EXPECT_TRUE(display.windowShows(
            *window, headlessFrame(1280, 720, 1.0).surface, "no-bus", traceTimeout));
        display.sendClose(*window);
        const auto status = app.waitForExit(traceTimeout);
        ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
        EXPECT_EQ(*status, 0) << app.standardError();
        EXPECT_EQ(app.standardOutput(), "");
        EXPECT_EQ(app.standardError(), "");

        std::istringstream trace(readFile(tracePath));
        std::string line;
        int sockets = 0;
        std::string unexpected;
        bool first = true;
        static const std::regex call(R"(^\d+\s+([a-z0-9_]+)\((.*)$)");
        while (std::getline(trace, line)) {
            std::smatch match;
            if (!std::regex_match(line, match, call))
                continue;
            const std::string name = match[1];
            if (std::exchange(first, false) && name == "execve")
                continue;
            if (name == "socket" || name == "socketpair")
                ++sockets;
            else if (name == "connect" && line.find("/tmp/.X11-unix/X") != std::string::npos)
                continue;
            else
                unexpected += "  " + line + "\n";
        }
        EXPECT_EQ(sockets, 1) << "the X server's is the only socket (trace in " << tracePath << ")";
        EXPECT_EQ(unexpected, "") << "trace in " << tracePath;
    }
}

} // namespace
} // namespace host::test
