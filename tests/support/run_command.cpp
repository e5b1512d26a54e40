// Runs a built program the way a user would, for tests of command-line tools (POSIX only).
#include "tests/support/run_command.h"

#ifndef _WIN32

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace ui::test {

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

CommandResult runCommand(const std::string& executable, const std::string& arguments,
    const std::string& input, const char* stdoutPath)
{
    static std::atomic<int> runs { 0 };
    const auto dir = std::filesystem::path(::testing::TempDir())
        / ("run_command_" + std::to_string(::getpid()) + "_" + std::to_string(runs++));
    std::filesystem::create_directories(dir);
    const auto inPath = dir / "in.txt";
    const auto outPath = dir / "out.txt";
    const auto errPath = dir / "err.txt";
    std::ofstream(inPath, std::ios::binary) << input;

    const std::string command = "'" + executable + "' " + arguments + " < '" + inPath.string()
        + "' > '" + (stdoutPath ? std::string(stdoutPath) : outPath.string()) + "' 2> '"
        + errPath.string() + "'";
    const int status = std::system(command.c_str());
    CommandResult result;
    if (status != -1 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = stdoutPath ? std::string() : readFile(outPath);
    result.err = readFile(errPath);
    std::filesystem::remove_all(dir);
    return result;
}

} // namespace ui::test

#endif
