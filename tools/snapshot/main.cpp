// snapshot: renders the application's first frame through the headless host to a PNG file, and
// writes the semantics tree it makes as text.
#include "app/app.h"
#include "app/generated/plugin_registrant.h"
#include "host/headless/headless_host.h"
#include "plugins/stdout_line.h"
#include "tools/snapshot/snapshot_options.h"
#include "ui/view/semantics.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

/// Writes `text` to the file at `path`, replacing it; throws naming the path and the reason.
void writeTextFile(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        throw std::runtime_error("cannot write '" + path + "': " + std::strerror(errno));
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int error = errno;
    if (std::fclose(file) != 0 || !written) {
        throw std::runtime_error(
            "cannot write '" + path + "': " + std::strerror(written ? errno : error));
    }
}

} // namespace

int main(int argc, char** argv)
{
#if !defined(_WIN32)
    // Standard output only carries the start-up warning; when its reader has gone, that is
    // reported below with exit status 1, not a silent death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    tools::SnapshotOptions options;
    try {
        options = tools::parseSnapshotOptions({ argv + 1, argv + argc });
    } catch (const tools::UsageError& error) {
        std::fprintf(stderr, "snapshot: %s\n%s", error.what(), tools::snapshotUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(tools::snapshotUsage, stderr);
        return 0;
    }
    try {
        // The same start-up as a window: registration, the entry, then the posted task and
        // the frame it asks for.
        host::HeadlessHost headless(options.metrics(), options.desktop);
        registerPlugins();
        app::main();
        headless.runUntilIdle();
        if (!options.outputPath.empty()) {
            headless.writePng(options.outputPath);
        }
        if (!options.semanticsPath.empty()) {
            const auto& semantics = headless.binding().semantics();
            writeTextFile(options.semanticsPath, semantics ? semantics->dump() : std::string {});
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "snapshot: %s\n", error.what());
        return 1;
    }
    // The PNG is written; a warning that could not be is still a failure of the run.
    const std::string lost = plugins::stdoutLineFailure();
    if (!lost.empty()) {
        std::fprintf(stderr,
            "snapshot: the start-up warning could not be written to stdout (%s); the files "
            "were written\n",
            lost.c_str());
        return 1;
    }
    return 0;
}
