// Runs the built `scheme` executable: exit codes, empty output on bad input, and stdin mode.
#include <gtest/gtest.h>

#ifndef _WIN32

#include "tests/support/run_command.h"
#include "tests/tools/closed_stdout.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using RunResult = ui::test::CommandResult;

/// Runs `scheme` with `arguments` (already shell-quoted) and `input` on stdin.
RunResult runScheme(
    const std::string& arguments, const std::string& input = "", const char* stdoutPath = nullptr)
{
    // Forwards to runCommand with the built scheme executable.
    return ui::test::runCommand(UI_SCHEME_EXE, arguments, input, stdoutPath);
}

// Splits on '\n' with getline. A final line break adds no empty element, so "a\nb\n" gives {"a",
// "b"}. A '\r' stays part of its line.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        result.push_back(line);
    }
    return result;
}

const nlohmann::json& referenceEntry(const std::string& seed)
{
    // The reference file is parsed once, on first use, into a function-local static. A missing
    // file or a missing "entries" key throws from this call.
    static const nlohmann::json entries = [] {
        std::ifstream file(UI_TEST_DATA_DIR "/light-schemes.json");
        return nlohmann::json::parse(file).at("entries");
    }();
    for (const auto& entry : entries) {
        // Seeds are compared as exact strings, so callers must pass the "0xFF..." form used in the
        // reference file.
        if (entry.at("seed") == seed) {
            return entry;
        }
    }
    // An unknown seed throws instead of returning a reference to nothing.
    throw std::runtime_error("no reference entry for " + seed);
}

TEST(SchemeTool, BadArgumentExitsTwoAndPrintsNothing)
{
    // The four cases are a short second seed, an unknown option, no arguments at all, and stdin
    // named twice. Each must exit 2, print nothing to stdout, and give exactly one line of error.
    for (const std::string arguments : { "0xFF673AB7 0xFF12", "0xFF673AB7 --bogus", "", "- -" }) {
        SCOPED_TRACE("arguments: " + arguments);
        const RunResult result = runScheme(arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(lines(result.err).size(), 1u) << result.err;
    }
    // The error must quote the seed it rejected.
    EXPECT_NE(runScheme("0xFF673AB7 0xFF12").err.find("\"0xFF12\""), std::string::npos);
}

TEST(SchemeTool, ReadsSeedsFromStdinAndMatchesTheReference)
{
    // The input mixes a CRLF line end, a blank line, a lowercase '#' form and an 8-digit seed
    // padded with spaces. The blank line yields no output, so there are three lines, with
    // "#ff0000" reported as 0xFFFF0000.
    const RunResult result = runScheme("--tones -", "0xFF673AB7\r\n\n#ff0000\n  ffffff00  \n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const auto output = lines(result.out);
    ASSERT_EQ(output.size(), 3u) << result.out;

    // Each case pairs a seed, in its reported form, with the output line it must appear on.
    const struct {
        std::string seed;
        std::size_t line;
    } cases[] = { { "0xFF673AB7", 0 }, { "0xFFFF0000", 1 }, { "0xFFFFFF00", 2 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        const nlohmann::json actual = nlohmann::json::parse(output[c.line]);
        const nlohmann::json& expected = referenceEntry(c.seed);
        EXPECT_EQ(actual.at("seed"), c.seed);
        // The object must hold the seed, every role and the tones object, which is two entries
        // more than the roles alone.
        EXPECT_EQ(actual.size(), expected.at("roles").size() + 2) << "seed, roles and tones";
        for (const auto& [role, color] : expected.at("roles").items()) {
            EXPECT_EQ(actual.at(role), color) << role;
        }
        for (const auto& [palette, tones] : expected.at("tones").items()) {
            // Each palette must have all 101 tones, and every tone listed in the reference must
            // match.
            ASSERT_EQ(actual.at("tones").at(palette).size(), 101u) << palette;
            for (const auto& [tone, color] : tones.items()) {
                EXPECT_EQ(actual.at("tones").at(palette).at(tone), color) << palette << tone;
            }
        }
    }
}

TEST(SchemeTool, BadStdinLineExitsTwoNamingTheLine)
{
    const RunResult result = runScheme("-", "0xFF673AB7\n\nnope\n");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("line 3"), std::string::npos) << result.err;
}

TEST(SchemeTool, ConvertsThousandsOfSeedsInOneCall)
{
    std::string input;
    for (int i = 0; i < 3000; ++i) {
        char line[16];
        std::snprintf(line, sizeof line, "#%06X\n", static_cast<unsigned>(i * 5591) & 0xFFFFFFu);
        input += line;
    }
    const RunResult result = runScheme("-", input);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const auto output = lines(result.out);
    ASSERT_EQ(output.size(), 3000u);
    // Checking the last seed shows that all 3000 lines were converted in order.
    EXPECT_EQ(
        nlohmann::json::parse(output[2999]).at("seed"), "0xFF" + input.substr(2999 * 8 + 1, 6));
}

TEST(SchemeTool, HelpGoesToStdout)
{
    // Help is normal output: it goes to stdout with exit code 0.
    const RunResult result = runScheme("--help");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.out.find("usage: scheme"), std::string::npos);
    EXPECT_EQ(result.err, "");
}

TEST(SchemeTool, AReaderThatHasGoneIsAFailureNotASignal)
{
    // Every path that writes: the help, one short line flushed at exit, and output large enough
    // to be written while seeds are still converted.
    const struct {
        const char* what;
        std::vector<std::string> arguments;
    } cases[] = {
        { "help", { "--help" } },
        { "one seed", { "0xFF673AB7" } },
        { "many seeds with tones",
            { "--tones", "0xFF673AB7", "#00FF00", "#0000FF", "#123456", "#654321", "#ABCDEF",
                "#FEDCBA", "#777777" } },
    };
    // Each run writes to a pipe with no reader, so its writes fail with errno 32. The child has
    // SIGPIPE at its default action, so a signal of 0 means the program itself kept the signal
    // from ending it and reported the write failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = tools::test::runWithClosedStdout(UI_SCHEME_EXE, c.arguments);
        EXPECT_EQ(result.signal, 0) << "ended by a signal";
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(
            result.err.find("scheme: writing to stdout failed (errno 32: "), std::string::npos)
            << result.err;
    }
}

TEST(SchemeTool, EchoedInputIsEscaped)
{
    const struct {
        const char* what;
        std::string arguments;
        std::string input;
        const char* expected;
    } cases[] = {
        { "escape sequence in an argument", "\"$(printf '\\033[31mred')\"", "",
            "\"\\x1B[31mred\"" },
        { "option with a C1 control", "\"$(printf -- '--\\302\\2332J')\"", "",
            "\"--\\xC2\\x9B2J\"" },
        { "stdin line", "-", "#12\x1B]0;x\x07\n", "\"#12\\x1B]0;x\\x07\"" },
        { "backslash", "-", "\\x41\n", "\"\\x5Cx41\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult result = runScheme(c.arguments, c.input);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        // Every byte on stderr must be a newline or printable ASCII, so no control byte reaches
        // the terminal.
        for (const char byte : result.err)
            EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte < 0x7F))
                << "raw byte " << static_cast<int>(static_cast<unsigned char>(byte));
    }
}

TEST(SchemeTool, AnOverlongStdinLineIsRefusedNamingIt)
{
    const struct {
        const char* what;
        std::string input;
        int exitCode;
        const char* message;
    } cases[] = {
        { "1024 bytes is the most", "#673AB7\n" + std::string(1017, ' ') + "#ff0000\n", 0, "" },
        { "1025 bytes", "#673AB7\n" + std::string(1018, ' ') + "#ff0000\n", 2,
            "stdin line 2 is longer than 1024 bytes" },
        { "1025 bytes at the end without a line break", "#673AB7\n" + std::string(1025, 'a'), 2,
            "stdin line 2 is longer than 1024 bytes" },
        { "many megabytes", std::string(8 << 20, '0') + "\n", 2,
            "stdin line 1 is longer than 1024 bytes" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult result = runScheme("-", c.input);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // An error shorter than 200 bytes shows that the long line was named by number and not
        // copied into the message.
        EXPECT_LT(result.err.size(), 200u) << "the line was echoed";
    }
}

TEST(SchemeTool, AFailedWriteIsReportedAsFailure)
{
    // Writes to /dev/full fail with ENOSPC. Systems without that device skip the test.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    // Standard output goes to /dev/full, so writing the single result line must fail.
    const RunResult result = runScheme("0xFF673AB7", "", "/dev/full");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("writing to stdout failed"), std::string::npos) << result.err;
}

} // namespace

#endif
