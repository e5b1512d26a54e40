// Runs a built program with a standard output nobody reads: a pipe whose read end is closed.
#pragma once

#ifndef _WIN32

#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tools::test {

struct ClosedStdoutResult {
    int exitCode = -1; ///< -1 when the program did not exit normally
    int signal = 0; ///< the signal that ended it, or 0
    std::string err;
};

/// Runs `executable` with `arguments`, stdin from /dev/null, SIGPIPE at its default action and
/// unblocked (as a shell starts a program), stdout a pipe with no reader left, and collects its
/// exit and standard error. An exec that fails gives exit code 127.
inline ClosedStdoutResult runWithClosedStdout(
    const std::string& executable, const std::vector<std::string>& arguments)
{
    ClosedStdoutResult result;
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return result;
    close(out[0]);
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[1]);
        return result;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(executable.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const int input = open("/dev/null", O_RDONLY);
        if (input == -1 || dup2(input, 0) == -1 || dup2(out[1], 1) == -1 || dup2(err[1], 2) == -1)
            _exit(126);
        execv(executable.c_str(), argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    if (child == -1) {
        close(err[0]);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(err[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        result.err.append(buffer, static_cast<std::size_t>(got));
    }
    close(err[0]);
    int status = 0;
    while (waitpid(child, &status, 0) == -1 && errno == EINTR) { }
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    return result;
}

} // namespace tools::test

#endif
