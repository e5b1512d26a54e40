// The X11 window of the Linux program, shared by its executable and the tests' build of it.
#include "host/x11/program.h"

#include "host/x11/x11_connection.h"
#include "host/x11/x11_host.h"
#include "program_name.h"

#include <csignal>
#include <cstdio>
#include <string>

namespace host {
namespace {

void printX11Stats(X11Host& window)
{
    std::fprintf(stderr, "%s: frame stats: %s\n", ui::programName,
        window.binding().stats().describe().c_str());
    std::string appearances;
    for (const auto appearance : window.desktop().appearances())
        appearances += std::string(appearances.empty() ? "" : ",")
            + (appearance == ui::Appearance::Dark ? "dark" : "light");
    const auto& copies = window.copyStats();
    std::fprintf(stderr, "%s: host stats: resource reads=%d appearances=%s\n", ui::programName,
        window.resourceReads(), appearances.c_str());
    std::fprintf(stderr,
        "%s: copy stats: shared copies=%d put copies=%d painted in shared memory=%s\n",
        ui::programName, copies.sharedCopies, copies.putCopies,
        window.paintsIntoSharedMemory() ? "yes" : "no");
}

} // namespace

int runX11Window(const X11Options& options, bool printStats, void (*startApplication)())
{
    // A server that dies while a request is being written must end in the lost-connection
    // message, not in a silent SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    X11Connection connection;
    // Shared memory only works with a server on this machine.
    auto sharedMemory = SharedMemory::Avoid;
    if (connection.isLocal() && !options.avoidSharedMemory)
        sharedMemory
            = options.refuseSharedMemory ? SharedMemory::RefusedForTests : SharedMemory::Try;
    X11Host window(connection.display(), sharedMemory);
    startApplication();
    window.run();
    if (printStats)
        printX11Stats(window);
    return 0;
}

} // namespace host
