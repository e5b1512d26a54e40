// Fuzzes the snapshot tool's command line: the input split at NUL bytes into arguments. Options
// that parse must be usable as they are: a file to write, a size, scale and text scale in range,
// and metrics for them within the largest PNG the tool writes.
#include "tools/snapshot/snapshot_options.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "snapshot_options_fuzzer: %s\n", what);
    std::abort();
}

std::vector<std::string> splitArguments(std::string_view input)
{
    std::vector<std::string> arguments;
    if (input.empty())
        return arguments;
    for (std::size_t start = 0;;) {
        const auto end = input.find('\0', start);
        arguments.emplace_back(input.substr(start, end - start));
        if (end == std::string_view::npos)
            return arguments;
        start = end + 1;
    }
}

bool within(double value, double low, double high)
{
    return std::isfinite(value) && value >= low && value <= high;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::string> arguments
        = splitArguments({ reinterpret_cast<const char*>(data), size });
    tools::SnapshotOptions options;
    try {
        options = tools::parseSnapshotOptions(arguments);
    } catch (const tools::UsageError& error) {
        if (std::string_view(error.what()).empty())
            fail("a UsageError without a message");
        return 0;
    }
    if (options.help)
        return 0;
    if (options.outputPath.empty() && options.semanticsPath.empty())
        fail("accepted without a file to write");
    if (!within(options.width, 1, 16384) || !within(options.height, 1, 16384))
        fail("accepted a size outside 1 to 16384");
    if (!within(options.scale, 1, 4))
        fail("accepted a scale outside 1 to 4");
    if (!within(options.desktop.textScale, 0.5, 3))
        fail("accepted a text scale outside 0.5 to 3");

    // The PNG has size x scale pixels: each side a positive whole number that fits an int.
    const ui::WindowMetrics metrics = options.metrics();
    if (metrics.physicalWidth < 1 || metrics.physicalHeight < 1
        || std::abs(metrics.physicalWidth - options.width * options.scale) > 1.0
        || std::abs(metrics.physicalHeight - options.height * options.scale) > 1.0)
        fail("the metrics do not match the size and scale");
    if (metrics.physicalWidth > tools::maxPhysicalSide
        || metrics.physicalHeight > tools::maxPhysicalSide
        || std::int64_t { metrics.physicalWidth } * metrics.physicalHeight
            > tools::maxPhysicalPixels)
        fail("accepted a PNG larger than the tool writes");
    if (metrics.scale != options.scale)
        fail("the metrics lost the scale");
    return 0;
}
