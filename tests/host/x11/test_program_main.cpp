// The tests' build of the Linux program: the product's program, with the switches the window tests
// use to reach paths a desktop rarely takes, read from the environment.
//   UI_X11_NO_SHM           frames go through XPutImage only
//   UI_X11_TEST_REFUSE_SHM  the server refuses every shared copy
//   UI_DEBUG_STATS          the work done and the copies made, on stderr at exit
// Each is on when set to anything but "" or "0".
#include "app/app.h"
#include "app/generated/plugin_registrant.h"
#include "host/linux_program/program.h"

#include <cstdlib>
#include <cstring>

namespace {

bool isSwitchedOn(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
}

} // namespace

int main()
{
    host::ProgramOptions options;
    options.x11.avoidSharedMemory = isSwitchedOn("UI_X11_NO_SHM");
    options.x11.refuseSharedMemory = isSwitchedOn("UI_X11_TEST_REFUSE_SHM");
    options.printStats = isSwitchedOn("UI_DEBUG_STATS");
    return host::runProgram(options, [] {
        registerPlugins();
        app::main();
    });
}
