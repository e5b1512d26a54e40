// The process entry of the Linux program, with its defaults. It reads no environment variables
// of its own (the tests' build, tests/host/x11/test_program_main.cpp, does).
#include "app/app.h"
#include "app/generated/plugin_registrant.h"
#include "host/linux_program/program.h"

int main()
{
    return host::runProgram({}, [] {
        registerPlugins();
        app::main();
    });
}
