// The warning line of a failed registration, and the standard output it goes to.
#include "plugins/registration_warning.h"
#include "plugins/stdout_line.h"
#include "tests/support/stdout_capture.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#if defined(_WIN32)
#include <filesystem>
#include <windows.h>
#else
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

// Each case pins the whole line: the package in backquotes, the reason, and the manifest name. A
// null reason reads as "unknown error", and CR and LF each become one space, so
// "first\r\nsecond\n" gives two spaces after "first" and one after "second".
TEST(RegistrationWarning, IsTheOneExactLine)
{
    // A plain array of cases keeps the three inputs next to the exact line they must give.
    const struct {
        const char* package;
        const char* what;
        const char* manifest;
        const char* expected;
    } cases[] = {
        { "fs_paths", "HOME is not set", "plugins.json",
            "`fs_paths` threw an error: HOME is not set. The app may not function as expected "
            "until you remove this plugin from plugins.json" },
        { "odd", nullptr, "other.json",
            "`odd` threw an error: unknown error. The app may not function as expected until you "
            "remove this plugin from other.json" },
        { "multi", "first\r\nsecond\n", "plugins.json",
            "`multi` threw an error: first  second . The app may not function as expected until "
            "you remove this plugin from plugins.json" },
    };
    for (const auto& c : cases) {
        // Tags any failure inside the loop with the package, so the failing case is named in the
        // report.
        SCOPED_TRACE(c.package);
        EXPECT_EQ(plugins::registrationWarning(c.package, c.what, c.manifest), c.expected);
    }
}

// The reason is wrapped in a fixed prefix and suffix, so each case checks only how one reason's
// bytes are rewritten.
TEST(RegistrationWarning, NoControlSeparatorOrIllFormedByteReachesTheTerminal)
{
    // Controls and separators become one space each; an escape sequence loses only its ESC, so its
    // tail stays as visible text; the labelled letters, emoji, no-break space and U+2027 pass
    // unchanged; and ill-formed UTF-8 becomes U+FFFD.
    const struct {
        // The case's label, shown by SCOPED_TRACE when it fails.
        const char* what;
        const char* reason;
        // The rewritten reason alone, without the prefix and suffix the loop adds.
        const char* expected;
    } cases[] = {
        { "vertical tab and form feed", "a\vb\fc", "a b c" },
        { "tab, NUL-free C0 and DEL",
            "a\tb\x01"
            "c\x7F",
            "a b c " },
        { "ESC sequence", "\x1B[31mred\x1B[0m", " [31mred [0m" },
        { "OSC sequence ended by BEL", "\x1B]0;title\x07x", " ]0;title x" },
        { "NEL (U+0085)",
            "a\xC2\x85"
            "b",
            "a b" },
        { "C1 CSI (U+009B)",
            "\xC2\x9B"
            "2Jx",
            " 2Jx" },
        { "line and paragraph separators",
            "a\xE2\x80\xA8"
            "b\xE2\x80\xA9"
            "c",
            "a b c" },
        { "bidirectional override and isolate",
            "a\xE2\x80\xAE"
            "b\xE2\x81\xA6"
            "c",
            "a b c" },
        { "Cyrillic, CJK and emoji stay", "Ошибка: 失败 \xF0\x9F\x98\x80",
            "Ошибка: 失败 \xF0\x9F\x98\x80" },
        { "no-break space and U+2027 stay",
            "a\xC2\xA0"
            "b\xE2\x80\xA7"
            "c",
            "a\xC2\xA0"
            "b\xE2\x80\xA7"
            "c" },
        { "stray continuation byte", "a\x80z", "a\xEF\xBF\xBDz" },
        { "byte that never starts UTF-8", "a\xFFz", "a\xEF\xBF\xBDz" },
        { "overlong slash", "a\xC0\xAFz", "a\xEF\xBF\xBD\xEF\xBF\xBDz" },
        { "overlong three-byte form", "a\xE0\x80\xAFz", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz" },
        { "UTF-16 surrogate", "a\xED\xA0\x80z", "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz" },
        { "above U+10FFFF", "a\xF4\x90\x80\x80z",
            "a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz" },
        { "truncated sequence", "a\xE2\x80z", "a\xEF\xBF\xBDz" },
        { "truncated at the end", "a\xF0\x9F\x98", "a\xEF\xBF\xBD" },
        { "truncated before a character", "a\xF0\x9F\x98\xD0\xA8", "a\xEF\xBF\xBD\xD0\xA8" },
        // One U+FFFD per maximal subpart, as the text layer draws it (Unicode's Table 3-8).
        { "maximal subparts",
            "\xF1\x80\x80\xE1\x80\xC2"
            "b\x80"
            "c\x80\xBF"
            "d",
            "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"
            "b\xEF\xBF\xBD"
            "c\xEF\xBF\xBD\xEF\xBF\xBD"
            "d" },
        // An encoded C1 control split from its lead byte must not turn into a raw one.
        { "lone C1 byte",
            "a\x9B"
            "2J",
            "a\xEF\xBF\xBD"
            "2J" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The same prefix and suffix as the first test gives for package "p" and manifest
        // "m.json", so a mismatch can only come from the reason.
        const std::string prefix = "`p` threw an error: ";
        const std::string suffix
            = ". The app may not function as expected until you remove this plugin from m.json";
        // Worked maximal-subparts case: F1 80 80 is cut short by E1, E1 80 is cut short by C2, and
        // C2 is cut short by 'b', so three U+FFFD come before 'b'. The lone 80 after 'b' gives one
        // more, and 80 BF after 'c' give two, one per stray byte.
        EXPECT_EQ(
            plugins::registrationWarning("p", c.reason, "m.json"), prefix + c.expected + suffix);
    }
    // The manifest's name is made safe too.
    EXPECT_EQ(plugins::registrationWarning("p", "x", "a\x1B[2Jb\xC2\x85.json"),
        "`p` threw an error: x. The app may not function as expected until you remove this "
        "plugin from a [2Jb .json");
}

TEST(StdoutLine, WritesTheBytesAndANewlineAfterWhatWasBuffered)
{
    ui::test::StdoutCapture capture;
    // Deliberately left unflushed in stdio's buffer: the expected text puts it before the line, so
    // writeStdoutLine must not overtake buffered output.
    std::printf("buffered before, ");
    plugins::writeStdoutLine("Шинэ хувилбар суулгагч");
    // An empty line still gives its newline, hence the two line breaks expected below.
    plugins::writeStdoutLine("");
    EXPECT_EQ(capture.text(), "buffered before, Шинэ хувилбар суулгагч\n\n");
    // An empty failure text means no write has failed.
    EXPECT_EQ(plugins::stdoutLineFailure(), "");
}

#ifndef _WIN32

// A reader that has gone must make the write fail, not end the process with SIGPIPE, even when
// the process left SIGPIPE at its default action; and nothing of the line may stay buffered to
// fail again at exit.
TEST(StdoutLineDeathTest, AClosedPipeIsAFailureNotASignal)
{
    // The threadsafe style runs the death test in a fresh run of the test binary instead of
    // forking this process as it is.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto writeToAClosedPipe = [] {
        // Under the default action a write to a pipe with no reader ends the process, so passing
        // shows the writer keeps SIGPIPE away itself.
        std::signal(SIGPIPE, SIG_DFL);
        int ends[2];
        // Descriptor 1 becomes the pipe's write end; exit code 3 marks a setup failure, distinct
        // from the writer's result.
        if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) == -1)
            std::_Exit(3);
        // Closing the read end leaves the pipe without a reader, and closing the original write
        // end leaves descriptor 1 as its only writer.
        close(ends[0]);
        close(ends[1]);
        plugins::writeStdoutLine("nobody reads this");
        // A second write after the first has failed must also return without a signal.
        plugins::writeStdoutLine("nor this");
        std::fprintf(stderr, "failure: %s\n", plugins::stdoutLineFailure().c_str());
        std::exit(0);
    };
    // Passes only on exit code 0 with standard error matching the failure text, which names the
    // errno of the broken pipe; a death by SIGPIPE would not count as an exit.
    EXPECT_EXIT(writeToAClosedPipe(), testing::ExitedWithCode(0), "failure: errno 32: ");
}

TEST(StdoutLine, KeepsAPendingSignalAndTheSignalMask)
{
    // The writer holds SIGPIPE back only for itself: a mask and a pending SIGPIPE it found are
    // left as they were.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t before;
    // Blocks SIGPIPE for this thread only and keeps the earlier mask in `before`, to restore it at
    // the end.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &pipeSignal, &before), 0);
    // With SIGPIPE blocked, the signal stays pending instead of being delivered.
    ASSERT_EQ(pthread_kill(pthread_self(), SIGPIPE), 0);
    {
        ui::test::StdoutCapture capture;
        plugins::writeStdoutLine("x");
        EXPECT_EQ(capture.text(), "x\n");
    }
    sigset_t pending;
    ASSERT_EQ(sigpending(&pending), 0);
    // The writer must not have taken a pending SIGPIPE that it did not raise.
    EXPECT_EQ(sigismember(&pending, SIGPIPE), 1) << "the pending SIGPIPE was taken";
    const timespec noWait {};
    // A zero timeout takes the pending SIGPIPE without blocking, so it is not delivered once the
    // old mask is restored below.
    sigtimedwait(&pipeSignal, nullptr, &noWait);
    sigset_t after;
    // Restores the old mask and reads the mask in force into `after`, which must still block
    // SIGPIPE as set above.
    ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &before, &after), 0);
    EXPECT_EQ(sigismember(&after, SIGPIPE), 1) << "SIGPIPE was unblocked";
}

#endif

#if defined(_WIN32)

// A GUI process started from a console writes the warning there and must let go of it after:
// an attached process ends with its console (Ctrl+C in it, or closing it).
TEST(StdoutLine, FreesTheParentConsoleItAttachedTo)
{
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION probe {};
    // CreateProcessW may write to its command-line buffer, so it gets a writable wstring through
    // data(), not a literal.
    std::wstring commandLine = L"console-probe";
    ASSERT_TRUE(CreateProcessW(std::filesystem::path(UI_CONSOLE_PROBE_EXE).c_str(),
        commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &probe))
        << "cannot start " << UI_CONSOLE_PROBE_EXE << " (error " << GetLastError() << ")";
    // Only the process handle is needed, to wait for it and read its exit code.
    CloseHandle(probe.hThread);
    DWORD exitCode = 0;
    const bool ended = WaitForSingleObject(probe.hProcess, 120000) == WAIT_OBJECT_0;
    if (ended)
        GetExitCodeProcess(probe.hProcess, &exitCode);
    else
        TerminateProcess(probe.hProcess, 99);
    CloseHandle(probe.hProcess);
    // Asserted only after both handles are closed, since a failed ASSERT leaves the test at once.
    ASSERT_TRUE(ended) << "the probe did not end within 2 min";
    EXPECT_EQ(exitCode, 0u)
        << "1: a console window after the write; 2: CONOUT$ still opens after the write (still "
           "attached); 3: the line was not written; 4: the child had a standard output; 5: the "
           "child was attached before the write; 10: no "
           "console for the parent; 11: the child did not start; 12: the child hung; 13: the "
           "line did not reach the console";
}

#endif

} // namespace
