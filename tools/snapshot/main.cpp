// snapshot: renders the application's first frame through the headless host to a PNG file.
#include "app/app.h"
#include "app/generated/plugin_registrant.h"
#include "host/headless/headless_host.h"
#include "tools/snapshot/snapshot_options.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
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
        host::HeadlessHost headless(options.metrics());
        registerPlugins();
        app::main();
        headless.runUntilIdle();
        headless.writePng(options.outputPath);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "snapshot: %s\n", error.what());
        return 1;
    }
    return 0;
}
