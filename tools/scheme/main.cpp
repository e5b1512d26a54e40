// `scheme`: prints the light colour scheme of seed colours as JSON lines.
#include "tools/scheme/scheme_json.h"
#include "tools/scheme/seed_parser.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int exitUsage = 2;
constexpr int exitFailure = 1;

/// Writes `text` to stdout; false when the write fails.
bool writeOut(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
}

int reportWriteFailure()
{
    const int error = errno;
    std::fprintf(
        stderr, "scheme: writing to stdout failed (errno %d: %s)\n", error, std::strerror(error));
    return exitFailure;
}

int run(const std::vector<std::string_view>& arguments)
{
    // Everything is read and checked before the first line is printed, so bad input leaves
    // stdout empty.
    tools::SchemeRequest request = tools::parseArguments(arguments);
    if (request.help) {
        return writeOut(tools::usageText()) && std::fflush(stdout) == 0 ? 0 : reportWriteFailure();
    }
    if (request.readStdin) {
        std::ios::sync_with_stdio(false);
        const std::vector<ui::Argb> fromStdin = tools::readSeeds(std::cin);
        request.seeds.insert(
            request.seeds.begin() + static_cast<std::ptrdiff_t>(request.stdinPosition),
            fromStdin.begin(), fromStdin.end());
    }

    const auto tones = request.tones ? tools::ToneListing::Include : tools::ToneListing::Omit;
    constexpr std::size_t flushAt = 1 << 16;
    std::string buffer;
    buffer.reserve(flushAt + 16384);
    bool written = true;
    for (const ui::Argb seed : request.seeds) {
        tools::appendSchemeJson(buffer, seed, tones);
        if (buffer.size() >= flushAt) {
            written = writeOut(buffer);
            buffer.clear();
            if (!written) {
                break;
            }
        }
    }
    written = written && writeOut(buffer) && std::fflush(stdout) == 0;
    return written ? 0 : reportWriteFailure();
}

} // namespace

int main(int argc, char** argv)
{
#if !defined(_WIN32)
    // A reader that has gone (`scheme - | head -1`) makes a write fail with EPIPE, reported and
    // ended with exit status 1 as the usage says, instead of a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        return run(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const tools::UsageError& error) {
        std::fprintf(stderr, "scheme: %s\n", error.what());
        return exitUsage;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "scheme: %s\n", error.what());
        return exitFailure;
    }
}
