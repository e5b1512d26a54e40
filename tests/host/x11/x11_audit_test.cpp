// What the X11 program asks of the kernel in a normal run, traced with strace: it opens no file
// but its shared libraries, the loader's cache and the X authority; its one socket goes to the X
// server and is all it writes to; it starts no process and no thread.
#include "tests/host/x11/x11_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace host::test {
namespace {

/// strace's -f slows every system call down; frames still come within seconds.
constexpr auto traceTimeout = 60s;

/// One system call of the trace: strace -f writes "PID name(arguments) = result".
struct TracedCall {
    // Kept whole so that an unexpected call can be reported exactly as strace wrote it.
    std::string line;
    std::string name;
    std::string arguments;
    long result = -1;
};

// Keeps only lines the whole pattern matches. "123 openat(AT_FDCWD, "/etc/ld.so.cache",
// O_RDONLY|O_CLOEXEC) = 3" gives name openat and result 3. Lines that strace splits with
// "<unfinished ...>" and "<... resumed>" do not match and are dropped. Because the argument group
// is greedy, it runs to the last ") =", so arguments that contain ')' still parse.
std::vector<TracedCall> readTrace(const std::string& path)
{
    static const std::regex callPattern(
        R"(^\d+\s+([a-z0-9_]+)\((.*)\)\s+=\s+(-?\d+|\?|0x[0-9a-f]+).*$)");
    std::vector<TracedCall> calls;
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        std::smatch match;
        if (!std::regex_match(line, match, callPattern))
            continue;
        TracedCall call { line, match[1], match[2], -1 };
        const std::string result = match[3];
        // A "?" result, as for calls that never return, leaves -1. Base 0 lets strtol read hex
        // results such as mmap addresses as well as decimal ones.
        if (result != "?")
            call.result = std::strtol(result.c_str(), nullptr, 0);
        calls.push_back(std::move(call));
    }
    return calls;
}

/// The first quoted string among the arguments (the path, for calls that take one).
std::string firstString(const std::string& arguments)
{
    // For the *at calls the first quoted string comes after the directory fd, so this still
    // returns the path. When there are no quotes the result is "".
    const auto open = arguments.find('"');
    if (open == std::string::npos)
        return "";
    const auto close = arguments.find('"', open + 1);
    return arguments.substr(
        open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}

// atoi reads only the leading integer, the fd for write, connect and close. Arguments that start
// with something other than a digit give 0.
int firstNumber(const std::string& arguments) { return std::atoi(arguments.c_str()); }

// Looks only at the last path component, which must end in ".so" or contain ".so.", as in
// libX11.so.6. The length check rejects a name that is just ".so".
bool isSharedLibrary(const std::string& path)
{
    const auto slash = path.rfind('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    return name.size() > 3
        && (name.compare(name.size() - 3, 3, ".so") == 0 || name.find(".so.") != std::string::npos);
}

// Matches only the exact path. A non-empty XAUTHORITY takes precedence over HOME/.Xauthority, as
// the check order shows.
bool isXAuthority(const std::string& path)
{
    const char* variable = std::getenv("XAUTHORITY");
    if (variable != nullptr && *variable != '\0')
        return path == variable;
    const char* home = std::getenv("HOME");
    return home != nullptr && path == std::string(home) + "/.Xauthority";
}

TEST(X11SystemCalls, OpenOnlyLibrariesAndTalkOnlyToTheServer)
{
    const auto strace = findOnPath("strace");
    if (!strace)
        GTEST_SKIP() << "strace is not installed (apt-get install strace): no system-call audit";
    const std::string tracePath = UI_BINARY_DIR "/test-failures/x11-system-calls.txt";
    // The directory must exist before strace can write its output file there. The trace stays
    // there afterwards for inspection.
    std::system(("mkdir -p '" UI_BINARY_DIR "/test-failures'"));
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    // The strace command line is given as a prefix: -f follows every child and thread, -qq leaves
    // out attach and exit notices, and -o sends the trace to tracePath.
    AppProcess app(onDisplay(server.name()), { *strace, "-f", "-qq", "-o", tracePath });
    // strace runs the program as its child: find the window by its class.
    const auto window = display.waitForProgramWindow(traceTimeout);
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    exerciseWindow(display, *window, traceTimeout);
    display.sendClose(*window);
    const auto status = app.waitForExit(traceTimeout);
    ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
    ASSERT_EQ(*status, 0) << app.standardError();

    const auto calls = readTrace(tracePath);
    // Over a hundred parsed calls shows that the trace was actually written and that its format
    // matches the pattern.
    ASSERT_GT(calls.size(), 100u) << "the trace in " << tracePath << " looks empty";
    // Calls that name a file, and the argument that does (after a directory fd for *at).
    static const std::set<std::string> pathCalls = { "open", "openat", "openat2", "creat", "access",
        "faccessat", "faccessat2", "stat", "lstat", "newfstatat", "statx", "readlink", "readlinkat",
        "statfs", "chdir", "mkdir", "mkdirat", "unlink", "unlinkat", "rename", "renameat",
        "renameat2", "truncate", "chmod", "fchmodat", "chown", "fchownat", "symlink", "symlinkat",
        "link", "linkat", "mknod", "mknodat", "utimensat", "inotify_add_watch", "getxattr",
        "lgetxattr", "listxattr", "name_to_handle_at" };
    static const std::set<std::string> processCalls
        = { "clone", "clone3", "fork", "vfork", "execve", "execveat" };
    static const std::set<std::string> writeCalls
        = { "write", "writev", "pwrite64", "pwritev", "pwritev2", "send", "sendto", "sendmsg",
              "sendmmsg", "sendfile", "splice", "tee", "vmsplice", "copy_file_range" };

    std::vector<std::string> unexpected;
    std::map<std::string, int> counts;
    int socketFd = -1;
    int sockets = 0;
    bool first = true;
    for (const auto& call : calls) {
        if (first) {
            // The program itself, started by strace.
            first = false;
            // Only the very first call may be an execve: strace's start of the program. Any later
            // execve is counted as a process and reported.
            if (call.name == "execve") {
                ++counts["execve of the program"];
                continue;
            }
        }
        if (processCalls.count(call.name) != 0) {
            ++counts["process"];
            unexpected.push_back("starts a process or thread: " + call.line);
        } else if (pathCalls.count(call.name) != 0) {
            ++counts["file"];
            const std::string path = firstString(call.arguments);
            // An empty path comes from calls that carry no quoted string, or from an empty one
            // used with AT_EMPTY_PATH, for example newfstatat(3, "", …).
            const bool allowed = path.empty() /* an fd, AT_EMPTY_PATH */ || isSharedLibrary(path)
                || path == "/etc/ld.so.cache" || path == "/etc/ld.so.preload" || isXAuthority(path);
            if (!allowed)
                unexpected.push_back("names a file: " + call.line);
        } else if (call.name == "socket" || call.name == "socketpair") {
            ++counts["socket"];
            ++sockets;
            // Only one socket is allowed: a plain socket() whose first argument is AF_UNIX. Any
            // socketpair, and any second socket, is reported.
            if (call.name != "socket" || call.arguments.rfind("AF_UNIX", 0) != 0 || sockets > 1)
                unexpected.push_back("makes a socket besides the X server's: " + call.line);
            // Its fd is remembered, so that connect and every write can be checked against it.
            socketFd = static_cast<int>(call.result);
        } else if (call.name == "connect") {
            ++counts["socket"];
            // The connect must be on that same fd and must name the local X socket directory; an
            // abstract address such as "@/tmp/.X11-unix/X0" also contains that text.
            if (firstNumber(call.arguments) != socketFd
                || call.arguments.find("/tmp/.X11-unix/X") == std::string::npos)
                unexpected.push_back("connects somewhere but the X server: " + call.line);
        } else if (writeCalls.count(call.name) != 0) {
            ++counts["write"];
            // A write before the socket exists (socketFd is -1) is reported, just as a write to
            // any other fd is.
            if (socketFd < 0 || firstNumber(call.arguments) != socketFd)
                unexpected.push_back("writes somewhere but the X server: " + call.line);
        } else {
            ++counts["other"];
        }
        // After the socket is closed its number becomes -2, so a later write to a reused fd with
        // the same number no longer passes. The checks above run before this bookkeeping, so the
        // close itself is classed normally.
        if (call.name == "close" && firstNumber(call.arguments) == socketFd && socketFd >= 0)
            socketFd = -2;
    }
    std::string summary = "audited " + std::to_string(calls.size()) + " system calls:";
    for (const auto& [kind, count] : counts)
        summary += " " + kind + "=" + std::to_string(count);
    std::printf("%s\n", summary.c_str());
    EXPECT_EQ(sockets, 1) << summary;
    std::string found;
    for (const auto& line : unexpected)
        found += "  " + line + "\n";
    EXPECT_TRUE(unexpected.empty())
        << "the program did what a normal run should not (trace in " << tracePath << "):\n"
        << found;
}

} // namespace
} // namespace host::test
