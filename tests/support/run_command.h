// Runs a built program to its end and collects what it did, for tests of command-line tools
// and of the helpers window tests drive (POSIX only).
#pragma once

#ifndef _WIN32

#include "tests/support/child_process.h"

#include <string>
#include <vector>

namespace ui::test {

/// What a program that ran to its end (or was stopped) did.
struct CommandResult {
    int exitCode = -1; ///< its exit code, 128 + the signal when a signal ended it
    bool timedOut = false; ///< killed after the time limit
    std::string out;
    std::string err;
};

/// Runs `executable` with `arguments` (already shell-quoted) through the shell, `input` on
/// its standard input, and collects its exit code and both outputs. With `stdoutPath`, its
/// standard output goes there instead (e.g. /dev/full) and `out` stays empty.
CommandResult runCommand(const std::string& executable, const std::string& arguments,
    const std::string& input = "", const char* stdoutPath = nullptr);

/// Runs `arguments` (the first found on PATH) with this process's environment plus `changes`
/// and no standard input, and waits for it to end. One still running after `timeout` is
/// killed and reaped (timedOut). Throws std::runtime_error when it cannot start at all.
CommandResult runProgram(const std::vector<std::string>& arguments,
    const EnvironmentChanges& changes = {}, Clock::duration timeout = std::chrono::seconds(10));

/// "`command` exited with S: <its error output>", for failure messages.
std::string describe(const std::vector<std::string>& arguments, const CommandResult& result);

} // namespace ui::test

#endif
