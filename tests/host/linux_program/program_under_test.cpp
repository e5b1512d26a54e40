// The Linux program under test as a child process, and what it prints at exit.
#include "tests/host/linux_program/program_under_test.h"

#include <cstdio>
#include <utility>

namespace host::test {
namespace {

// The launcher's words, then the program's path last; with no launcher the command is the program
// alone.
std::vector<std::string> commandOf(std::vector<std::string> launcher, std::string program)
{
    launcher.push_back(std::move(program));
    return launcher;
}

} // namespace

std::string testProgramPath() { return UI_LINUX_TEST_PROGRAM; }

std::string productPath() { return UI_LINUX_PRODUCT; }

// ChildProcess runs the built command with the test's environment changed by `changes`.
AppProcess::AppProcess(
    const EnvironmentChanges& changes, std::vector<std::string> launcher, std::string program)
    : ChildProcess(commandOf(std::move(launcher), std::move(program)), changes)
{
}

// Reads the four counts after the first "frame stats:"; a missing label or any field sscanf cannot
// read gives nullopt. Example: "frame stats: builds=3 layouts=2 paints=2 frames=2" gives {3, 2, 2,
// 2}.
std::optional<PrintedStats> parsePrintedStats(const std::string& standardError)
{
    const auto at = standardError.find("frame stats:");
    if (at == std::string::npos)
        return std::nullopt;
    PrintedStats stats;
    if (std::sscanf(standardError.c_str() + at,
            "frame stats: builds=%d layouts=%d paints=%d frames=%d", &stats.builds, &stats.layouts,
            &stats.paints, &stats.frames)
        != 4)
        return std::nullopt;
    return stats;
}

} // namespace host::test
