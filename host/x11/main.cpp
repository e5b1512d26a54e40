// The process entry of the X11 build: connect, make the window, start the application, run.
#include "host/x11/x11_connection.h"
#include "host/x11/x11_host.h"

#if UI_X11_HAS_APP
#include "app/app.h"
#endif
#if UI_X11_HAS_PLUGIN_REGISTRANT
#include "app/generated/plugin_registrant.h"
#endif

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

constexpr const char* programName = "new-version-installer";

/// Set (to anything but "0") for a switch that is on.
bool isSwitchedOn(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

int run()
{
    // A server that dies while a request is being written must end in the lost-connection
    // message, not in a silent SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    host::X11Connection connection;
    // Shared memory only works with a server on this machine. UI_X11_NO_SHM: frames go through
    // XPutImage only, e.g. to compare them with shared copies.
    // UI_X11_TEST_REFUSE_SHM: the server refuses every shared copy, for the tests of the
    // fall-back.
    auto sharedMemory = host::SharedMemory::Avoid;
    if (connection.isLocal() && !isSwitchedOn("UI_X11_NO_SHM")) {
        sharedMemory = isSwitchedOn("UI_X11_TEST_REFUSE_SHM") ? host::SharedMemory::RefusedForTests
                                                              : host::SharedMemory::Try;
    }
    host::X11Host window(connection.display(), sharedMemory);
#if UI_X11_HAS_PLUGIN_REGISTRANT
    registerPlugins();
#endif
#if UI_X11_HAS_APP
    app::main();
#endif
    window.run();
    // UI_DEBUG_STATS: how much work the view layer did, for tests that check nothing happened
    // without a cause.
    if (isSwitchedOn("UI_DEBUG_STATS")) {
        const auto& stats = window.binding().stats();
        std::fprintf(stderr, "%s: frame stats: builds=%d layouts=%d paints=%d frames=%d\n",
            programName, stats.builds, stats.layouts, stats.paints, stats.frames);
        std::string appearances;
        for (const auto appearance : window.appearances())
            appearances += std::string(appearances.empty() ? "" : ",")
                + (appearance == ui::Appearance::Dark ? "dark" : "light");
        std::fprintf(stderr, "%s: host stats: resource reads=%d appearances=%s\n", programName,
            window.resourceReads(), appearances.c_str());
    }
    return 0;
}

} // namespace

int main()
{
    try {
        return run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", programName, error.what());
    } catch (...) {
        std::fprintf(stderr, "%s: stopped by an unknown error\n", programName);
    }
    return 1;
}
