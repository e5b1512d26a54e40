// Programs a test starts (POSIX only): each in a process group of its own with everything it
// starts, its output in files, ended (SIGTERM, then SIGKILL) and reaped when the test is done.
#pragma once

#ifndef _WIN32

#include "tests/support/wait_until.h"

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace ui::test {

/// Environment changes for a child: a value sets the variable, std::nullopt removes it.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;
/// This process's environment with `changes` made: a value sets its variable, nullopt unsets it.
std::vector<std::string> environmentWith(const EnvironmentChanges& changes);
/// execve's form of `strings`: a pointer to each, then a null one. They must outlive it.
std::vector<char*> pointersTo(std::vector<std::string>& strings);

/// A child's exit code from waitpid's status; 128 + the signal for a child a signal ended.
int decodeStatus(int status);

/// The full path of `program` on PATH, or nullopt when it is not installed.
std::optional<std::string> findOnPath(const std::string& program);

/// What a child's standard input is: /dev/null, or a pipe the test writes to (writeLine).
enum class ChildInput { Null, Pipe };
/// Where a child's standard error goes: a file of its own, or with standard output in one log.
enum class ChildOutput { Separate, Merged };

struct ChildOptions {
    ChildInput input = ChildInput::Null;
    ChildOutput output = ChildOutput::Separate;
    /// How long the group has after SIGTERM, when the child is ended, before SIGKILL.
    Clock::duration stopGrace = std::chrono::seconds(2);
};

/// A program started by a test: `arguments` (the first found on PATH) with this process's
/// environment plus `changes`, in a process group of its own with everything it starts, its
/// standard output and error going to files. The whole group is ended (SIGTERM, then SIGKILL)
/// and reaped when it goes out of scope: the test process adopts what the group's members
/// orphan, so that nothing is left behind. Throws std::runtime_error when it cannot start.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> arguments, const EnvironmentChanges& changes = {},
        ChildOptions options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return m_pid; }
    /// The exit status (128 + signal when a signal ended it), or nullopt when it is still
    /// running after `timeout`.
    std::optional<int> waitForExit(Clock::duration timeout);
    /// False once it has exited (it is then reaped, and exitStatus() has its status).
    bool running();
    std::optional<int> exitStatus() const { return m_status; }
    /// What it has written so far (with ChildOutput::Merged, standard error is in here too).
    std::string standardOutput() const;
    std::string standardError() const;
    /// Whether standard output has `text` within `timeout` (false at once if the program ends
    /// without it).
    bool waitForOutput(const std::string& text, Clock::duration timeout);
    /// Writes `line` and a line break to its standard input (ChildInput::Pipe only).
    void writeLine(const std::string& line);
    /// Ends the group if it still runs and reaps it: SIGTERM, then SIGKILL after `grace`.
    /// Returns the exit status, -1 when there is none.
    int stop(Clock::duration grace);
    int stop() { return stop(m_stopGrace); }
    /// Ends the whole group at once (SIGKILL), as a crash would, and reaps it.
    void killGroup();

private:
    bool reapGroup();

    pid_t m_pid = -1;
    pid_t m_group = -1;
    std::optional<int> m_status;
    int m_input = -1;
    Clock::duration m_stopGrace;
    std::string m_outputPath;
    std::string m_errorPath;
};

/// The command prefix that runs a program under valgrind's memcheck, failing (exit code 1) on
/// a memory error or a definite or indirect leak; nullopt when valgrind is not installed.
std::optional<std::vector<std::string>> valgrindLauncher();
/// Memcheck runs a debug build some forty times slower.
constexpr auto valgrindTimeout = std::chrono::seconds(120);

} // namespace ui::test

#endif
