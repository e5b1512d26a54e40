// The snapshot tool's command line.
#include "tools/snapshot/snapshot_options.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace tools {

const char* const snapshotUsage
    = "usage: snapshot --out FILE.png [--size WIDTHxHEIGHT] [--scale S] [--appearance light|dark]\n"
      "  Renders the application's first frame without a window and writes it as PNG.\n"
      "  --size   logical pixels, default 1280x720 (each 1 to 16384)\n"
      "  --scale  physical pixels per logical pixel, 1 to 4, default 1\n"
      "  The PNG has size x scale pixels.\n";

namespace {

double parseNumber(std::string_view text, const std::string& option)
{
    double value = 0.0;
    const auto* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc {} || rest != end || !std::isfinite(value))
        throw UsageError(option + ": '" + std::string(text) + "' is not a number");
    return value;
}

void parseSize(const std::string& text, SnapshotOptions& options)
{
    const auto cross = text.find('x');
    if (cross == std::string::npos)
        throw UsageError("--size: '" + text + "' is not WIDTHxHEIGHT (e.g. 1280x720)");
    options.width = parseNumber(std::string_view(text).substr(0, cross), "--size");
    options.height = parseNumber(std::string_view(text).substr(cross + 1), "--size");
    if (options.width < 1 || options.height < 1 || options.width > 16384 || options.height > 16384)
        throw UsageError("--size: '" + text + "' is out of range (1 to 16384 each way)");
}

} // namespace

SnapshotOptions parseSnapshotOptions(const std::vector<std::string>& arguments)
{
    SnapshotOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            return options;
        }
        if (option != "--out" && option != "--size" && option != "--scale"
            && option != "--appearance")
            throw UsageError("unknown option '" + option + "'");
        if (i + 1 >= arguments.size())
            throw UsageError(option + " needs a value");
        const std::string& value = arguments[++i];
        if (option == "--out") {
            if (value.empty())
                throw UsageError("--out needs a file name");
            options.outputPath = value;
        } else if (option == "--size") {
            parseSize(value, options);
        } else if (option == "--scale") {
            options.scale = parseNumber(value, "--scale");
            if (options.scale < 1.0 || options.scale > 4.0)
                throw UsageError("--scale: '" + value + "' is out of range (1 to 4)");
        } else if (value == "light" || value == "dark") {
            options.appearance = value == "dark" ? ui::Appearance::Dark : ui::Appearance::Light;
        } else {
            throw UsageError("--appearance: '" + value + "' is not light or dark");
        }
    }
    if (options.outputPath.empty())
        throw UsageError("--out FILE.png is required");
    return options;
}

} // namespace tools
