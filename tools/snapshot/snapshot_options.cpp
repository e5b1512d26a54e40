// The snapshot tool's command line.
#include "tools/snapshot/snapshot_options.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace tools {

// The text printed for --help and after every UsageError; the ranges it states (1 to 16384, 1 to
// 4, 0.5 to 3) are the ones the messages below quote, so a changed limit needs both.
const char* const snapshotUsage
    = "usage: snapshot [--out FILE.png] [--semantics FILE.txt] [--size WIDTHxHEIGHT] [--scale S]\n"
      "                [--appearance light|dark] [--text-scale F]\n"
      "  Renders the application's first frame without a window and writes it as PNG (--out),\n"
      "  and what assistive technology is told about it as text, one node a line\n"
      "  (--semantics). At least one of the two is needed.\n"
      "  --size   logical pixels, default 1280x720 (each 1 to 16384)\n"
      "  --scale  physical pixels per logical pixel, 1 to 4, default 1\n"
      "  --text-scale  how much larger than usual text is drawn, 0.5 to 3, default 1\n"
      "  The PNG has size x scale pixels: at most 16384 a side and 33554432 (2^25) in all.\n";

namespace {

// The whole of `text` must be one number: from_chars parses a prefix, so "12px" and " 3" leave
// `rest` short of `end` and fail, and an empty text fails too.
double parseNumber(std::string_view text, const std::string& option)
{
    double value = 0.0;
    const auto* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    // "1e999" is all read but too large, so it is reported as out of range; "1e999x" has text left
    // over and falls through to "not a number" instead.
    if (error == std::errc::result_out_of_range && rest == end)
        throw UsageError(option + ": '" + std::string(text) + "' is out of range");
    if (text.empty() || error != std::errc {} || rest != end)
        throw UsageError(option + ": '" + std::string(text) + "' is not a number");
    // from_chars also accepts "inf", "infinity" and "nan", which would pass every range check
    // below if not rejected here.
    if (!std::isfinite(value))
        throw UsageError(option + ": '" + std::string(text) + "' is not a finite number");
    return value;
}

// The size of the PNG, checked once the size and the scale are both known: the frame must be
// one the view layer draws whole, and that the PNG encoder takes, before any of it is painted.
void checkPhysicalSize(const SnapshotOptions& options)
{
    const ui::WindowMetrics metrics = options.metrics();
    // 64-bit product, because a side may reach 16384 × 4 = 65536 before this check, and 65536 ×
    // 65536 = 2^32 does not fit an int.
    const auto pixels = static_cast<std::int64_t>(metrics.physicalWidth) * metrics.physicalHeight;
    if (metrics.physicalWidth <= maxPhysicalSide && metrics.physicalHeight <= maxPhysicalSide
        && pixels <= maxPhysicalPixels)
        return;
    // %g keeps the scale short in the message: 2.5 prints as "2.5", not "2.500000".
    char scale[32];
    std::snprintf(scale, sizeof scale, "%g", options.scale);
    throw UsageError("--size and --scale: " + std::to_string(metrics.physicalWidth) + "x"
        + std::to_string(metrics.physicalHeight) + " pixels (size x " + scale
        + ") is too large; the PNG may have at most " + std::to_string(maxPhysicalSide)
        + " pixels a side and " + std::to_string(maxPhysicalPixels)
        + " in all: give a smaller --size or --scale");
}

// Splits at the first 'x': "1280x720" gives 1280 and 720. A second 'x' stays in the height and
// fails as not a number; fractions such as "1280.5x720" pass.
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

// Options are taken in order, and a repeated option replaces the earlier value. --help returns at
// once, skipping the output and size checks, but only if no earlier argument threw first.
SnapshotOptions parseSnapshotOptions(const std::vector<std::string>& arguments)
{
    SnapshotOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
            options.help = true;
            return options;
        }
        // Every accepted option takes a value, so one list rejects unknown options before any
        // value is read.
        if (option != "--out" && option != "--semantics" && option != "--size"
            && option != "--scale" && option != "--appearance" && option != "--text-scale")
            throw UsageError("unknown option '" + option + "'");
        if (i + 1 >= arguments.size())
            throw UsageError(option + " needs a value");
        // The next argument is taken as the value even if it looks like an option: "--out --size"
        // names a file "--size".
        const std::string& value = arguments[++i];
        if (option == "--out") {
            if (value.empty())
                throw UsageError("--out needs a file name");
            options.outputPath = value;
        } else if (option == "--semantics") {
            if (value.empty())
                throw UsageError("--semantics needs a file name");
            options.semanticsPath = value;
        } else if (option == "--size") {
            parseSize(value, options);
        } else if (option == "--scale") {
            options.scale = parseNumber(value, "--scale");
            if (options.scale < ui::minimumScale || options.scale > ui::maximumScale)
                throw UsageError("--scale: '" + value + "' is out of range (1 to 4)");
        } else if (option == "--text-scale") {
            options.desktop.textScale = parseNumber(value, "--text-scale");
            if (options.desktop.textScale < ui::minimumTextScale
                || options.desktop.textScale > ui::maximumTextScale)
                throw UsageError("--text-scale: '" + value + "' is out of range (0.5 to 3)");
        } else if (value == "light" || value == "dark") {
            // Only --appearance is left to reach here, since every other option has its own branch
            // above.
            options.desktop.appearance
                = value == "dark" ? ui::Appearance::Dark : ui::Appearance::Light;
        } else {
            throw UsageError("--appearance: '" + value + "' is not light or dark");
        }
    }
    // Checked after the loop, so --out and --semantics may come anywhere on the line.
    if (options.outputPath.empty() && options.semanticsPath.empty())
        throw UsageError("--out FILE.png or --semantics FILE.txt is required");
    // Only now are --size and --scale both known, in whichever order they came: 1280x720 at scale
    // 4 is 5120x2880 = 14745600 pixels and passes, while 16384x16384 at scale 1 is 2^28 pixels and
    // is rejected.
    checkPhysicalSize(options);
    return options;
}

} // namespace tools
