// sRGB transfer functions and CIE lightness (L*).
#include "ui/color/srgb.h"

#include "ui/color/color_constants_p.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>

namespace ui {

namespace {

// CIE constants as exact fractions: epsilon = 216/24389, kappa = 24389/27.
constexpr double lstarEpsilon = 216.0 / 24389.0;
constexpr double lstarKappa = 24389.0 / 27.0;

std::uint8_t delinearizeExactly(double linear)
{
    const double normalized = linear / 100.0;
    const double encoded = normalized <= 0.0031308
        ? normalized * 12.92
        : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    const double rounded = std::round(encoded * 255.0);
    // Written so that NaN lands on 0 rather than in an undefined conversion.
    if (!(rounded > 0.0)) {
        return 0;
    }
    return rounded >= 255.0 ? std::uint8_t { 255 } : static_cast<std::uint8_t>(rounded);
}

// Buckets of linear values for finding the channel quickly: 64 per octave from 2^-7 (below
// the first critical plane) to 2^7 (above 100). A bucket is found from the bits of the
// value's exponent and top mantissa bits; each holds about one critical plane at most.
constexpr int bucketBitsShift = 52 - 6;
constexpr std::uint64_t firstBucketBits = std::uint64_t { 1023 - 7 } << 52;
constexpr std::uint64_t firstBucket = firstBucketBits >> bucketBitsShift;
constexpr std::size_t bucketCount = 14 * 64;

/// For each bucket, the number of critical planes below its lowest value.
const std::array<std::uint8_t, bucketCount>& planeCountBelowBucket()
{
    static const std::array<std::uint8_t, bucketCount> counts = [] {
        const auto& planes = detail::criticalPlanes();
        std::array<std::uint8_t, bucketCount> values {};
        for (std::size_t bucket = 0; bucket < bucketCount; ++bucket) {
            const double lowest = std::bit_cast<double>((firstBucket + bucket) << bucketBitsShift);
            const auto count
                = std::lower_bound(planes.begin(), planes.end(), lowest) - planes.begin();
            values[bucket] = static_cast<std::uint8_t>(count);
        }
        return values;
    }();
    return counts;
}

} // namespace

namespace detail {

double linearizeNormalized(double normalized)
{
    // The sRGB electro-optical transfer function (IEC 61966-2-1), scaled to 0..100.
    if (normalized <= 0.040449936) {
        return normalized / 12.92 * 100.0;
    }
    return std::pow((normalized + 0.055) / 1.055, 2.4) * 100.0;
}

const std::array<double, 255>& criticalPlanes()
{
    static const std::array<double, 255> planes = [] {
        std::array<double, 255> values {};
        for (std::size_t k = 0; k < values.size(); ++k) {
            values[k] = linearizeNormalized((static_cast<double>(k) + 0.5) / 255.0);
        }
        return values;
    }();
    return planes;
}

int countPlanesAtOrBelow(double linear)
{
    // Both the planes and the direct formula are accurate to a few units in the last place,
    // so away from a plane the count is the formula's answer; within a relative 1e-9 of
    // one, where the two might disagree in rounding, the caller asks the formula.
    if (!(linear >= 0x1p-7 && linear < 0x1p7)) {
        return -1; // below the first plane, above the last, or NaN
    }
    const auto& planes = criticalPlanes();
    const std::size_t bucket = static_cast<std::size_t>(
        (std::bit_cast<std::uint64_t>(linear) >> bucketBitsShift) - firstBucket);
    std::size_t count = planeCountBelowBucket()[bucket];
    while (count < planes.size() && planes[count] <= linear) {
        ++count;
    }
    constexpr double margin = 1e-9;
    const bool nearAbove = count < planes.size() && planes[count] - linear <= margin * linear;
    const bool nearBelow = count > 0 && linear - planes[count - 1] <= margin * linear;
    return nearAbove || nearBelow ? -1 : static_cast<int>(count);
}

int channelOfRange(double low, double high)
{
    if (!(low >= 0.0 && high >= low)) {
        return -1;
    }
    // Below 2^-7 the transfer formula gives 0: x / 100 · 12.92 · 255 < 0.26.
    if (high < 0x1p-7) {
        return 0;
    }
    if (!(high < 0x1p7)) {
        return -1;
    }
    // The planes at or below high, counted as countPlanesAtOrBelow counts them. Every x in
    // [low, high] is at least as far below the next plane as high is, and both sides of that
    // test are monotonic in x, so it holds for each x when it holds for high.
    const auto& planes = criticalPlanes();
    const std::size_t bucket = static_cast<std::size_t>(
        (std::bit_cast<std::uint64_t>(high) >> bucketBitsShift) - firstBucket);
    std::size_t count = planeCountBelowBucket()[bucket];
    while (count < planes.size() && planes[count] <= high) {
        ++count;
    }
    constexpr double margin = 1e-9; // countPlanesAtOrBelow's
    if (count < planes.size() && planes[count] - high <= margin * high) {
        return -1;
    }
    if (count == 0) {
        return 0;
    }
    // Above the plane below, low keeps twice that margin, so every x in the range keeps the
    // margin itself despite the roundings of the test (which makes high's own test of the plane
    // below needless).
    return planes[count - 1] < low * (1.0 - 2.0 * margin) ? static_cast<int>(count) : -1;
}

double sanitizeDegrees(double degrees)
{
    degrees = std::fmod(degrees, 360.0);
    if (degrees < 0.0) {
        degrees += 360.0;
    }
    return degrees;
}

} // namespace detail

double linearizeChannel(std::uint8_t channel)
{
    // The same formula, tabulated: the solver and CAM16 convert channels far more often than
    // there are channel values.
    static const std::array<double, 256> table = [] {
        std::array<double, 256> values {};
        for (std::size_t c = 0; c < values.size(); ++c) {
            values[c] = detail::linearizeNormalized(static_cast<double>(c) / 255.0);
        }
        return values;
    }();
    return table[channel];
}

std::uint8_t delinearizeChannel(double linear)
{
    // The channel is the number of critical planes at or below `linear`.
    const int count = detail::countPlanesAtOrBelow(linear);
    return count >= 0 ? static_cast<std::uint8_t>(count) : delinearizeExactly(linear);
}

double yFromLstar(double lstar)
{
    if (lstar > 8.0) {
        const double cubeRoot = (lstar + 16.0) / 116.0;
        return 100.0 * cubeRoot * cubeRoot * cubeRoot;
    }
    return 100.0 * lstar / lstarKappa;
}

double lstarFromY(double y)
{
    const double normalized = y / 100.0;
    if (normalized <= lstarEpsilon) {
        return lstarKappa * normalized;
    }
    return 116.0 * std::cbrt(normalized) - 16.0;
}

double lstarFromArgb(Argb color)
{
    const double y = detail::xyzFromLinearRgb[1][0] * linearizeChannel(redOf(color))
        + detail::xyzFromLinearRgb[1][1] * linearizeChannel(greenOf(color))
        + detail::xyzFromLinearRgb[1][2] * linearizeChannel(blueOf(color));
    return lstarFromY(y);
}

Argb argbFromLinearRgb(double red, double green, double blue)
{
    return argbFromRgb(
        delinearizeChannel(red), delinearizeChannel(green), delinearizeChannel(blue));
}

Argb argbFromLstar(double lstar)
{
    const std::uint8_t channel = delinearizeChannel(yFromLstar(lstar));
    return argbFromRgb(channel, channel, channel);
}

} // namespace ui
