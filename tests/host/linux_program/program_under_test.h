// The Linux program under test as a child process (the tests' build or the product), and what
// it prints at exit; for the window tests of every Linux host.
#pragma once

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/headless_page.h"
#include "tests/support/wait_until.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host::test {

using namespace std::chrono_literals;
using ui::test::Clock;
using ui::test::decodeStatus;
using ui::test::EnvironmentChanges;
using ui::test::environmentWith;
using ui::test::findOnPath;
using ui::test::headlessFrame;
using ui::test::HeadlessFrame;
using ui::test::pointersTo;
using ui::test::readFile;
using ui::test::temporaryPath;

/// How long a window may take to appear or to show a frame on a loaded machine.
constexpr auto settleTimeout = 10s;

/// tests/support's waitUntil, for settleTimeout unless told otherwise.
inline bool waitUntil(const std::function<bool()>& condition,
    Clock::duration timeout = settleTimeout, Clock::duration interval = 5ms)
{
    return ui::test::waitUntil(condition, timeout, interval);
}

/// The tests' build of the program: the product's program, with the switches the tests use
/// (UI_X11_NO_SHM, UI_X11_TEST_REFUSE_SHM, UI_DEBUG_STATS) read from its environment.
std::string testProgramPath();
/// The product executable, which reads none of them.
std::string productPath();

/// The program under test (the tests' build unless `program` names another), started with the
/// test's environment plus `changes`, its standard output and error going to files that the
/// test reads afterwards. With a `launcher` (a command and its arguments, e.g. valgrind's) the
/// launcher runs, given the program's path as its last argument. Ended with its process group
/// if still running when it goes out of scope.
class AppProcess : public ui::test::ChildProcess {
public:
    explicit AppProcess(const EnvironmentChanges& changes, std::vector<std::string> launcher = {},
        std::string program = testProgramPath());
};

/// The counts the program prints at exit with UI_DEBUG_STATS=1 (nullopt when absent).
struct PrintedStats {
    int builds = 0;
    int layouts = 0;
    int paints = 0;
    int frames = 0;
};
std::optional<PrintedStats> parsePrintedStats(const std::string& standardError);

} // namespace host::test
