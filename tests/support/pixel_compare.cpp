// Pixel tests: compare two surfaces and leave PNGs behind when they differ.
#include "tests/support/pixel_compare.h"

#include "ui/paint/png.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace ui::test {
namespace {

// Takes each of the four 8-bit channels in turn by shifting 0, 8, 16 and 24 bits and keeps the
// largest absolute difference. For example, 0xFF000010 against 0xFE000000 differs by 1 in alpha
// and 16 in blue, giving 16.
int channelDifference(Argb a, Argb b)
{
    int largest = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int x = static_cast<int>((a >> shift) & 0xFFu);
        const int y = static_cast<int>((b >> shift) & 0xFFu);
        largest = std::max(largest, std::abs(x - y));
    }
    return largest;
}

// Prints "0x" and then eight uppercase hex digits, padded with zeros, so 0xFF00 becomes
// "0x0000FF00". The width is set just before the number because a stream's width applies only to
// the next value written.
std::string hex(Argb color)
{
    std::ostringstream out;
    out << "0x" << std::hex << std::uppercase;
    out.width(8);
    out.fill('0');
    out << color;
    return out.str();
}

/// The expected image faded towards white, with pixels over the limit in red.
Surface diffImage(const Surface& actual, const Surface& expected, int limit)
{
    // The diff takes the expected image's size, but it also reads actual at the same coordinates,
    // so both surfaces must be the same size. surfacesMatch only calls it when they are.
    Surface diff(expected.width(), expected.height());
    for (int y = 0; y < expected.height(); ++y) {
        for (int x = 0; x < expected.width(); ++x) {
            const Argb e = expected.pixel(x, y);
            const int d = channelDifference(actual.pixel(x, y), e);
            if (d > limit) {
                // The red deepens as the difference grows. A difference of 1 gives 129, and any
                // difference of 127 or more is clamped to 255.
                const auto strength = static_cast<std::uint8_t>(std::min(255, 128 + d));
                diff.setPixel(x, y, argbFromRgb(strength, 0, 0));
                continue;
            }
            // Maps each channel c to 192 + c / 4, which keeps the background between 192 and 255.
            // Black becomes a light grey, white stays 255, and the red marks stand out against it.
            const auto fade = [](std::uint8_t c) { return static_cast<std::uint8_t>(192 + c / 4); };
            diff.setPixel(x, y, argbFromRgb(fade(redOf(e)), fade(greenOf(e)), fade(blueOf(e))));
        }
    }
    return diff;
}

} // namespace

std::string writeTestImage(std::string_view name, const Surface& surface)
{
    // create_directories with an error_code reports failure there instead of throwing. A folder
    // that already exists is not an error.
    const std::filesystem::path folder = std::filesystem::path(UI_BINARY_DIR) / "test-failures";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw std::runtime_error("cannot create " + folder.string() + ": " + error.message());
    // The file name is the given name plus ".png". The path is returned so that failure messages
    // can point to the file.
    const std::string path = (folder / (std::string(name) + ".png")).string();
    writePngFile(surface, path);
    return path;
}

::testing::AssertionResult surfacesMatch(
    std::string_view name, const Surface& actual, const Surface& expected, int maxChannelDifference)
{
    std::ostringstream message;
    // When the sizes differ, the pixel scan is skipped, and no diff image is written further down.
    if (actual.width() != expected.width() || actual.height() != expected.height()) {
        message << name << ": the actual surface is " << actual.width() << " x " << actual.height()
                << ", the expected one " << expected.width() << " x " << expected.height();
    } else {
        long long differing = 0;
        int largest = 0;
        int largestX = 0;
        int largestY = 0;
        for (int y = 0; y < actual.height(); ++y) {
            const Argb* a = actual.row(y);
            const Argb* e = expected.row(y);
            for (int x = 0; x < actual.width(); ++x) {
                // Identical pixels skip the channel-by-channel comparison.
                if (a[x] == e[x])
                    continue;
                const int d = channelDifference(a[x], e[x]);
                // Differences within the tolerance are neither counted nor considered for the
                // largest.
                if (d <= maxChannelDifference)
                    continue;
                ++differing;
                // The strict comparison keeps the first pixel in row order among ties, so the
                // reported position is stable.
                if (d > largest) {
                    largest = d;
                    largestX = x;
                    largestY = y;
                }
            }
        }
        // A match returns before any image is written, so passing tests leave no files.
        if (differing == 0)
            return ::testing::AssertionSuccess();
        // The pixel total is multiplied in long long so that a large surface's count cannot
        // overflow int.
        message << name << ": " << differing << " of "
                << static_cast<long long>(actual.width()) * actual.height()
                << " pixels differ by more than " << maxChannelDifference
                << " in a channel; the largest difference, " << largest << ", is at (" << largestX
                << ", " << largestY << "): actual " << hex(actual.pixel(largestX, largestY))
                << ", expected " << hex(expected.pixel(largestX, largestY));
    }

    // The images are evidence; failing to write them must not hide the comparison's result.
    const std::string stem(name);
    // writeTestImage throws std::runtime_error when the folder cannot be made, and the PNG writer
    // may throw too. Catching here turns that into a note on the message while still reporting the
    // failure.
    try {
        // Empty surfaces have nothing to show and are not written.
        if (!actual.empty())
            message << "\n  actual:   " << writeTestImage(stem + "-actual", actual);
        if (!expected.empty())
            message << "\n  expected: " << writeTestImage(stem + "-expected", expected);
        // The diff image needs both surfaces at one size. A size mismatch therefore leaves only
        // the actual and expected images.
        if (!actual.empty() && actual.width() == expected.width()
            && actual.height() == expected.height())
            message << "\n  diff:     "
                    << writeTestImage(
                           stem + "-diff", diffImage(actual, expected, maxChannelDifference));
    } catch (const std::exception& error) {
        message << "\n  (the images could not be written: " << error.what() << ")";
    }
    // Every path that reaches here is a failure, whether from a size mismatch or from pixels over
    // the limit.
    return ::testing::AssertionFailure() << message.str();
}

} // namespace ui::test
