// The Linux program goes to the session's Wayland compositor where one is named, else to its X
// server; where neither can be had it says so in one line.
#include "tests/host/x11/x11_test_support.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace host::test {
namespace {

/// A folder of its own for XDG_RUNTIME_DIR, removed at the end.
class RuntimeFolder {
public:
    // Each instance gets a new folder from temporaryFolder, so a case that points XDG_RUNTIME_DIR
    // at it sees only the sockets this test adds there.
    RuntimeFolder()
        : m_path(ui::test::temporaryFolder("runtime"))
    {
    }
    // Closes the listening socket before removing the folder that holds its file; removal errors
    // go into `ignored`, so the destructor cannot throw.
    ~RuntimeFolder()
    {
        if (m_socket >= 0)
            close(m_socket);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // Not copyable: two copies would close the same descriptor and remove the same folder twice.
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

    const std::string& path() const { return m_path; }
    /// A listening socket named `name` in it that never answers: a compositor that hangs.
    void addSilentSocket(const std::string& name)
    {
        // Bound and listening but never accepted: a client's connect lands in the backlog of 4,
        // and its first read then waits with no answer.
        m_socket = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string where = m_path + "/" + name;
        // The address was zeroed and the path is strictly shorter than sun_path, so the byte after
        // the copied path stays zero and copy() needs to write no terminator.
        ASSERT_LT(where.size(), sizeof address.sun_path);
        where.copy(address.sun_path, where.size());
        ASSERT_EQ(bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(m_socket, 4), 0);
    }

private:
    std::string m_path;
    int m_socket = -1;
};

TEST(LinuxProgram, UsesTheXServerWhereTheSessionNamesNoReachableCompositor)
{
    // An empty name means no X server is reachable, and the test stops with noDisplayMessage.
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    RuntimeFolder runtime;
    // The default socket belongs to Wayland sessions, not to one with an X display.
    runtime.addSilentSocket("wayland-0");
    // Both cases must end on the X server: a default socket that nobody named, and a named
    // compositor whose socket does not exist.
    const struct {
        const char* what;
        std::optional<std::string> waylandDisplay;
    } cases[] = {
        { "no WAYLAND_DISPLAY, a wayland-0 socket beside the X display", std::nullopt },
        { "a WAYLAND_DISPLAY with no socket", "wayland-gone" },
    };
    // One display connection watches for the windows of every case.
    TestDisplay display(shared);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // A nullopt value removes the variable, so a WAYLAND_SOCKET inherited from the test's own
        // session cannot steer the choice.
        AppProcess app(onDisplay(shared,
            { { "XDG_RUNTIME_DIR", runtime.path() }, { "WAYLAND_DISPLAY", test.waylandDisplay },
                { "WAYLAND_SOCKET", std::nullopt } }));
        const auto window = display.waitForWindowOf(app.pid());
        ASSERT_TRUE(window) << "no X window appeared; stderr: " << app.standardError();
        // Closing the window must end the program within 10 s, so the X connection is really the
        // one it uses.
        EXPECT_TRUE(closesWithSuccess(display, *window, app, 10s));
        // Empty standard error: falling back to X prints no warning about the compositor it passed
        // over.
        EXPECT_EQ(app.standardError(), "");
    }
}

TEST(LinuxProgram, SaysInOneLineWhyNoWindowCanBeHad)
{
    RuntimeFolder runtime;
    const struct {
        const char* what;
        EnvironmentChanges environment;
        const char* says;
    } cases[] = {
        { "a compositor named that is not there",
            { { "WAYLAND_DISPLAY", "wayland-gone" }, { "XDG_RUNTIME_DIR", runtime.path() } },
            "cannot connect to the Wayland compositor \"wayland-gone\"" },
        { "a compositor named without its folder",
            { { "WAYLAND_DISPLAY", "wayland-0" }, { "XDG_RUNTIME_DIR", std::nullopt } },
            "XDG_RUNTIME_DIR, the folder its socket is in, is unset" },
        { "neither a compositor nor an X display",
            { { "WAYLAND_DISPLAY", std::nullopt }, { "XDG_RUNTIME_DIR", runtime.path() } },
            "cannot open the X display (DISPLAY is unset)" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // A copy, because the case table is const; DISPLAY is unset in every case, so no X server
        // can rescue the run.
        auto environment = test.environment;
        environment.emplace_back("DISPLAY", std::nullopt);
        environment.emplace_back("WAYLAND_SOCKET", std::nullopt);
        AppProcess app(environment);
        // nullopt when the program is still running after 10 s.
        const auto status = app.waitForExit(10s);
        ASSERT_TRUE(status.has_value()) << "still running after 10 s";
        // Exit status 1 and, below, exactly one newline: the reason fits one line and is matched
        // by substring against `says`.
        EXPECT_EQ(*status, 1);
        const std::string error = app.standardError();
        EXPECT_NE(error.find(test.says), std::string::npos) << error;
        EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
        EXPECT_EQ(app.standardOutput(), "");
    }
}

} // namespace
} // namespace host::test
