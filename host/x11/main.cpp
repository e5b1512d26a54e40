// The process entry of the X11 build: the program with its defaults. It reads no environment
// variables of its own (the tests' build, tests/host/x11/test_program_main.cpp, does).
#include "app/app.h"
#include "app/generated/plugin_registrant.h"
#include "host/x11/program.h"

int main()
{
    return host::runProgram({}, [] {
        registerPlugins();
        app::main();
    });
}
