// Runs a built program the way a user would, for tests of command-line tools (POSIX only).
#pragma once

#ifndef _WIN32

#include <string>

namespace ui::test {

struct CommandResult {
    int exitCode = -1; ///< -1 when the program did not exit normally
    std::string out;
    std::string err;
};

/// Runs `executable` with `arguments` (already shell-quoted) through the shell, `input` on
/// its standard input, and collects its exit code and both outputs. With `stdoutPath`, its
/// standard output goes there instead (e.g. /dev/full) and `out` stays empty.
CommandResult runCommand(const std::string& executable, const std::string& arguments,
    const std::string& input = "", const char* stdoutPath = nullptr);

} // namespace ui::test

#endif
