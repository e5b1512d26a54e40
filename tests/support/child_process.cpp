// Programs a test starts (POSIX only): process groups, output files, ending and reaping.
#include "tests/support/child_process.h"

#ifndef _WIN32

#include "tests/support/files.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The calling process's environment, a null-terminated array of NAME=value strings that
// environmentWith copies.
extern char** environ;

namespace ui::test {

using namespace std::chrono_literals;

std::vector<std::string> environmentWith(const EnvironmentChanges& changes)
{
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string entry = *variable;
        // An entry without '=' makes find return npos, so substr takes the whole entry as the
        // name.
        const std::string name = entry.substr(0, entry.find('='));
        bool changed = false;
        // Any change for this name drops the inherited entry, whether that change sets the
        // variable or unsets it.
        for (const auto& change : changes)
            changed = changed || change.first == name;
        if (!changed)
            environment.push_back(entry);
    }
    // Set values are appended after the kept entries: for PATH=/x in changes, the inherited PATH
    // is dropped above and PATH=/x is appended here.
    for (const auto& [name, value] : changes) {
        if (value)
            environment.push_back(name + "=" + *value);
    }
    return environment;
}

// The pointers point into the strings' own buffers, so `strings` must not be resized or destroyed
// while they are in use.
std::vector<char*> pointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (auto& text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

int decodeStatus(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // A child ended by a signal gives 128 plus the signal's number, as shells report it: SIGKILL
    // (9) gives 137.
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    // -1 covers statuses that are neither an exit nor a signal death, such as a stopped child.
    return -1;
}

std::optional<std::string> findOnPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    // An unset PATH gives an empty list, so nothing is found.
    std::istringstream folders(path != nullptr ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        // An empty PATH entry stands for the current folder, as in the shell.
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
        // Only an executable file counts, and the first folder in PATH order wins.
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

ChildProcess::ChildProcess(
    std::vector<std::string> arguments, const EnvironmentChanges& changes, ChildOptions options)
    : m_stopGrace(options.stopGrace)
    , m_outputPath(temporaryPath("test-child-stdout"))
    , m_errorPath(
          options.output == ChildOutput::Merged ? m_outputPath : temporaryPath("test-child-stderr"))
{
    if (arguments.empty())
        throw std::runtime_error("ChildProcess: no command given");
    // The output may be written by a program that has dropped to another user.
    chmod(m_outputPath.c_str(), 0666);
    chmod(m_errorPath.c_str(), 0666);
    // What the group's members orphan comes to the test process, which reaps it.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int input[2] = { -1, -1 };
    // O_CLOEXEC keeps both pipe ends from leaking into the child; the dup2 copy onto descriptor 0
    // does not carry that flag, so only it survives the exec.
    if (options.input == ChildInput::Pipe && pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed: errno " + std::to_string(errno));
    // These vectors must live until posix_spawnp returns, because argv and envp point into them.
    auto environment = environmentWith(changes);
    auto envp = pointersTo(environment);
    auto argv = pointersTo(arguments);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 means the child's own pid, so the child leads a new group that stop() and
    // killGroup() signal as -m_group.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.input == ChildInput::Pipe)
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Without O_CREAT the file must already exist, which temporaryPath's mkstemp ensures.
    posix_spawn_file_actions_addopen(&actions, 1, m_outputPath.c_str(), O_WRONLY | O_TRUNC, 0);
    if (options.output == ChildOutput::Merged)
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, m_errorPath.c_str(), O_WRONLY | O_TRUNC, 0);
    // posix_spawnp searches PATH for argv[0] and returns an error number instead of setting errno.
    const int spawned
        = posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent closes its copy of the read end, so the child sees end of file once m_input is
    // closed.
    if (input[0] >= 0)
        close(input[0]);
    m_input = input[1];
    if (spawned != 0) {
        m_pid = -1;
        if (m_input >= 0)
            close(m_input);
        std::remove(m_outputPath.c_str());
        std::remove(m_errorPath.c_str());
        throw std::runtime_error("cannot start " + arguments.front() + " (errno "
            + std::to_string(spawned) + "): is its package installed?");
    }
    // m_group stays -1 until here, so stop() and killGroup() do nothing for a child that never
    // started.
    m_group = m_pid;
}

ChildProcess::~ChildProcess()
{
    stop();
    if (m_input >= 0)
        close(m_input);
    std::remove(m_outputPath.c_str());
    if (m_errorPath != m_outputPath)
        std::remove(m_errorPath.c_str());
}

std::optional<int> ChildProcess::waitForExit(Clock::duration timeout)
{
    // Once a status is known, or no child was started, no waitpid is made; the pid of a reaped
    // child must not be waited for again.
    if (m_status || m_pid <= 0)
        return m_status;
    waitUntil(
        [this] {
            int status = 0;
            // WNOHANG makes this a poll, repeated every 2 ms until the child is reaped, waitpid
            // fails, or the timeout passes.
            const pid_t result = waitpid(m_pid, &status, WNOHANG);
            if (result == m_pid)
                m_status = decodeStatus(status);
            return m_status || result < 0;
        },
        timeout, 2ms);
    return m_status;
}

// A zero timeout makes this a single poll; a child found exited is reaped and its status kept.
bool ChildProcess::running() { return m_pid > 0 && !waitForExit(0s); }

std::string ChildProcess::standardOutput() const { return readFile(m_outputPath); }

std::string ChildProcess::standardError() const { return readFile(m_errorPath); }

bool ChildProcess::waitForOutput(const std::string& text, Clock::duration timeout)
{
    const auto hasText = [&] { return standardOutput().find(text) != std::string::npos; };
    // Also stops when the child exits, so a program that ends without the text does not cost the
    // full timeout.
    waitUntil([&] { return hasText() || waitForExit(0s); }, timeout);
    // Checked once more after the wait, since output may land between the last poll and the exit.
    return hasText();
}

void ChildProcess::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    // A short write counts as a failure: only the whole line passes.
    if (m_input < 0
        || write(m_input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error(
            "cannot write to the child's standard input: errno " + std::to_string(errno));
}

bool ChildProcess::reapGroup()
{
    int status = 0;
    pid_t reaped = 0;
    // Reaps each exited member of the group that is a child of this process, the adopted orphans
    // included, and keeps the status if the child itself is among them.
    while ((reaped = waitpid(-m_group, &status, WNOHANG)) > 0) {
        if (reaped == m_pid)
            m_status = decodeStatus(status);
    }
    // The group is gone only when kill with signal 0 fails with ESRCH, that is, when no process in
    // it is left.
    return ::kill(-m_group, 0) != 0 && errno == ESRCH;
}

int ChildProcess::stop(Clock::duration grace)
{
    // Already stopped, or never started: returns the recorded status, or -1.
    if (m_group <= 0)
        return m_status.value_or(-1);
    // The whole group: a program may have started helpers of its own.
    for (const int signal : { SIGTERM, SIGKILL }) {
        ::kill(-m_group, signal);
        // SIGTERM gets `grace` and SIGKILL 5 s; the loop breaks once the group is empty, so
        // SIGKILL goes only to a group that outlived the grace.
        if (waitUntil([this] { return reapGroup(); }, signal == SIGTERM ? grace : 5s))
            break;
    }
    // Picks up the child's status in case reapGroup did not see it.
    waitForExit(0s);
    // Marks the group as ended, so later calls, the destructor's included, return at once.
    m_group = -1;
    return m_status.value_or(-1);
}

void ChildProcess::killGroup()
{
    if (m_group <= 0)
        return;
    ::kill(-m_group, SIGKILL);
    waitUntil([this] { return reapGroup(); }, 5s);
    waitForExit(0s);
    m_group = -1;
}

std::optional<std::vector<std::string>> valgrindLauncher()
{
    const auto valgrind = findOnPath("valgrind");
    if (!valgrind)
        return std::nullopt;
    return std::vector<std::string> { *valgrind, "--quiet", "--error-exitcode=1",
        "--leak-check=full", "--errors-for-leak-kinds=definite,indirect",
        "--show-leak-kinds=definite,indirect" };
}

} // namespace ui::test

#endif
