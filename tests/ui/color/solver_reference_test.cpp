// The optimised HCT solver against a plain transcription of the published algorithm.
//
// The solver takes shortcuts that must not change a single colour: a table instead of pow for
// delinearising, rough hues with error bounds in the gamut bisection, comparisons of hue vectors
// instead of angles, a remainder without fmod. Each shortcut falls back to the plain formula
// when it cannot be sure, and those fallbacks are rare, so the reference vectors alone barely
// reach them. Here the plain algorithm, written as directly as possible from the formulas,
// judges a dense grid and many random requests.
#include "ui/color/color_constants_p.h"
#include "ui/color/hct.h"
#include "ui/color/srgb.h"
#include "ui/color/viewing_conditions.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using ui::detail::Matrix3;
using ui::detail::Vector3;
// Only the plain solver's radian conversion below uses it.
constexpr double pi = ui::detail::pi;

// Applies the sRGB transfer to a linear channel on a 0 to 100 scale and rounds to 0 to 255. For
// example, 0.1 becomes 0.001 after scaling, 0.01292 after the linear segment, and 3.29 × 255
// rounds to 3; 100 gives exactly 255.
std::uint8_t plainDelinearize(double linear)
{
    const double normalized = linear / 100.0;
    const double encoded = normalized <= 0.0031308
        ? normalized * 12.92
        : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
    const double rounded = std::round(encoded * 255.0);
    // Written as a negated test so that NaN falls here too, along with negatives and zero.
    if (!(rounded > 0.0)) {
        return 0;
    }
    return rounded >= 255.0 ? std::uint8_t { 255 } : static_cast<std::uint8_t>(rounded);
}

// Each channel is rounded on its own, with no shared clamping or scaling.
ui::Argb plainArgb(const Vector3& linear)
{
    return ui::argbFromRgb(
        plainDelinearize(linear[0]), plainDelinearize(linear[1]), plainDelinearize(linear[2]));
}

// Gives zero for both zeros, so a zero component stays zero after the sign multiplication in the
// solver.
double plainSign(double value) { return value < 0.0 ? -1.0 : (value > 0.0 ? 1.0 : 0.0); }

/// The published HCT solver, step by step, with pow, atan2 and fmod wherever it uses them.
class PlainSolver {
public:
    // Combines the colour-space matrices with the viewing conditions' per-cone scaling. One matrix
    // takes linear RGB to scaled cone responses; the other runs the chain backwards with each
    // factor inverted.
    PlainSolver()
    {
        const ui::ViewingConditions& c = ui::defaultViewingConditions();
        Matrix3 scale {};
        Matrix3 inverseScale {};
        for (int i = 0; i < 3; ++i) {
            scale[i][i] = c.rgbD[i] * c.fl / 100.0;
            inverseScale[i][i] = 100.0 / c.fl / c.rgbD[i];
        }
        m_scaledFromLinear = ui::detail::multiply(
            scale, ui::detail::multiply(ui::detail::coneFromXyz, ui::detail::xyzFromLinearRgb));
        m_linearFromScaled = ui::detail::multiply(ui::detail::linearRgbFromXyz,
            ui::detail::multiply(ui::detail::inverse(ui::detail::coneFromXyz), inverseScale));
        // m_planes[k] is the linear value at which the encoded channel reaches k + 0.5, where
        // rounding moves from k to k + 1. For k = 0, n ≈ 0.00196 falls on the linear segment, so
        // the plane is about 0.01518.
        for (int k = 0; k < 255; ++k) {
            const double n = (k + 0.5) / 255.0;
            m_planes[static_cast<std::size_t>(k)]
                = n <= 0.040449936 ? n / 12.92 * 100.0 : std::pow((n + 0.055) / 1.055, 2.4) * 100.0;
        }
    }

    ui::Argb solve(double hue, double chroma, double tone) const
    {
        // Near-zero chroma, or a tone at either end, has no hue to search, so a grey of the tone's
        // luminance is returned.
        if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
            const std::uint8_t grey = plainDelinearize(ui::yFromLstar(tone));
            return ui::argbFromRgb(grey, grey, grey);
        }
        // fmod keeps the dividend's sign, so -30 gives -30 and the correction makes it 330.
        hue = std::fmod(hue, 360.0);
        if (hue < 0.0) {
            hue += 360.0;
        }
        const double radians = hue / 180.0 * pi;
        const double y = ui::yFromLstar(tone);
        // byLightness returns 0 when it finds no in-gamut answer; the gamut boundary at this hue
        // is used then.
        if (const ui::Argb exact = byLightness(radians, chroma, y); exact != 0) {
            return exact;
        }
        return plainArgb(limit(y, radians));
    }

private:
    // Row 1 of the XYZ matrix: the weights that turn linear RGB into luminance Y.
    static constexpr Vector3 m_luminance = ui::detail::xyzFromLinearRgb[1];

    // Newton's method on lightness J, treating Y as proportional to J squared. The first guess for
    // y = 25 is J = 55. It gives up (returns 0) on negative channels, non-positive luminance or
    // channels above 100.01.
    ui::Argb byLightness(double radians, double chroma, double y) const
    {
        const ui::ViewingConditions& c = ui::defaultViewingConditions();
        const double p1 = 0.25 * (std::cos(radians + 2.0) + 3.8) * (50000.0 / 13.0) * c.nc * c.ncb;
        const double hueSin = std::sin(radians);
        const double hueCos = std::cos(radians);
        // Depends only on the viewing conditions, so it is computed once, outside the loop.
        const double tInner = 1.0 / std::pow(1.64 - std::pow(0.29, c.backgroundYToWhiteY), 0.73);
        double j = std::sqrt(y) * 11.0;
        for (int iteration = 0; iteration < 5; ++iteration) {
            const double jNormalized = j / 100.0;
            // The j == 0 guard avoids dividing by sqrt(0).
            const double alpha = chroma == 0.0 || j == 0.0 ? 0.0 : chroma / std::sqrt(jNormalized);
            const double t = std::pow(alpha * tInner, 1.0 / 0.9);
            const double p2 = c.aw * std::pow(jNormalized, 1.0 / c.c / c.z) / c.nbb;
            const double gamma
                = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hueCos + 108.0 * t * hueSin);
            const double a = gamma * hueCos;
            const double b = gamma * hueSin;
            const Vector3 adapted {
                (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0,
            };
            Vector3 scaled {};
            for (int i = 0; i < 3; ++i) {
                const double magnitude = std::fabs(adapted[i]);
                // Undoes the response compression. Magnitudes of 400 or more make the ratio
                // negative or infinite; fmax only clamps the negative case to 0.
                const double base = std::fmax(0.0, 27.13 * magnitude / (400.0 - magnitude));
                scaled[i] = plainSign(adapted[i]) * std::pow(base, 1.0 / 0.42);
            }
            const Vector3 linear = ui::detail::multiply(m_linearFromScaled, scaled);
            if (linear[0] < 0.0 || linear[1] < 0.0 || linear[2] < 0.0) {
                return 0;
            }
            const double fnj = m_luminance[0] * linear[0] + m_luminance[1] * linear[1]
                + m_luminance[2] * linear[2];
            if (fnj <= 0.0) {
                return 0;
            }
            // The fifth estimate is accepted even when not within 0.002, provided it is in gamut.
            if (iteration == 4 || std::fabs(fnj - y) < 0.002) {
                if (linear[0] > 100.01 || linear[1] > 100.01 || linear[2] > 100.01) {
                    return 0;
                }
                return plainArgb(linear);
            }
            // Since dY/dJ ≈ 2Y/J when Y grows as J squared, this is one Newton step toward fnj =
            // y.
            j = j - (fnj - y) * j / (2.0 * fnj);
        }
        return 0;
    }

    // Forward CAM16 hue in radians, in (-π, π] as atan2 returns it.
    double hueOf(const Vector3& linear) const
    {
        const Vector3 scaled = ui::detail::multiply(m_scaledFromLinear, linear);
        Vector3 adapted {};
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(std::fabs(scaled[i]), 0.42);
            adapted[i] = plainSign(scaled[i]) * 400.0 * factor / (factor + 27.13);
        }
        const double a = (11.0 * adapted[0] - 12.0 * adapted[1] + adapted[2]) / 11.0;
        const double b = (adapted[0] + adapted[1] - 2.0 * adapted[2]) / 9.0;
        return std::atan2(b, a);
    }

    // True when, turning counterclockwise from a, b is met before c. Adding 8π keeps fmod's
    // argument positive for these differences, so both remainders lie in [0, 2π). For a = 0, b =
    // 1, c = 2 it gives 1 < 2.
    static bool inCyclicOrder(double a, double b, double c)
    {
        return std::fmod(b - a + pi * 8.0, pi * 2.0) < std::fmod(c - a + pi * 8.0, pi * 2.0);
    }

    // Intersects the luminance plane Y = y with one of the cube's 12 edges. Index n / 4 picks the
    // solved coordinate; bits of n % 4 fix the other two at 0 or 100. n = 0 gives (y / kRed, 0,
    // 0). {-1, -1, -1} marks an intersection outside [0, 100], including NaN.
    static Vector3 vertex(double y, int n)
    {
        const double kRed = m_luminance[0];
        const double kGreen = m_luminance[1];
        const double kBlue = m_luminance[2];
        const double first = n % 4 <= 1 ? 0.0 : 100.0;
        const double second = n % 2 == 0 ? 0.0 : 100.0;
        Vector3 point {};
        if (n < 4) {
            point = { (y - first * kGreen - second * kBlue) / kRed, first, second };
        } else if (n < 8) {
            point = { second, (y - second * kRed - first * kBlue) / kGreen, first };
        } else {
            point = { first, second, (y - first * kRed - second * kGreen) / kBlue };
        }
        const double solved = point[static_cast<std::size_t>(n / 4)];
        if (!(solved >= 0.0 && solved <= 100.0)) {
            return { -1.0, -1.0, -1.0 };
        }
        return point;
    }

    // Encoded channel on the 0 to 255 scale, not rounded, so it can be compared with plane
    // positions k + 0.5.
    static double encoded(double linear)
    {
        const double n = linear / 100.0;
        return (n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055) * 255.0;
    }

    // First narrows the vertices to the two whose hues bracket the target. Then, axis by axis, it
    // bisects between channel planes until the ends are at adjacent planes, and returns their
    // midpoint.
    Vector3 limit(double y, double target) const
    {
        Vector3 left { -1.0, -1.0, -1.0 };
        Vector3 right = left;
        double leftHue = 0.0;
        double rightHue = 0.0;
        bool initialized = false;
        // The first usable vertex only seeds both ends. The second always splits, since both ends
        // are still equal. Later vertices split only when they lie between the ends in hue.
        bool uncut = true;
        for (int n = 0; n < 12; ++n) {
            const Vector3 mid = vertex(y, n);
            if (mid[0] < 0.0) {
                continue;
            }
            const double midHue = hueOf(mid);
            if (!initialized) {
                left = right = mid;
                leftHue = rightHue = midHue;
                initialized = true;
                continue;
            }
            if (uncut || inCyclicOrder(leftHue, midHue, rightHue)) {
                uncut = false;
                if (inCyclicOrder(leftHue, target, midHue)) {
                    right = mid;
                    rightHue = midHue;
                } else {
                    left = mid;
                    leftHue = midHue;
                }
            }
        }
        leftHue = hueOf(left);
        for (int axis = 0; axis < 3; ++axis) {
            if (left[axis] == right[axis]) {
                continue;
            }
            int leftPlane = 0;
            int rightPlane = 0;
            // Plane k lies at encoded k + 0.5, so subtracting 0.5 converts to plane indices.
            // Rounding outward, with the direction following the axis, keeps every plane crossed
            // by the segment in range. For example, 10.2 to 13.8 gives planes 9 and 14, and the
            // first midpoint is plane 11.
            if (left[axis] < right[axis]) {
                leftPlane = static_cast<int>(std::floor(encoded(left[axis]) - 0.5));
                rightPlane = static_cast<int>(std::ceil(encoded(right[axis]) - 0.5));
            } else {
                leftPlane = static_cast<int>(std::ceil(encoded(left[axis]) - 0.5));
                rightPlane = static_cast<int>(std::floor(encoded(right[axis]) - 0.5));
            }
            // Eight halvings cover all 255 planes, since 2^8 = 256.
            for (int step = 0; step < 8 && std::abs(rightPlane - leftPlane) > 1; ++step) {
                const int midPlane = static_cast<int>(std::floor((leftPlane + rightPlane) / 2.0));
                const double coordinate = m_planes[static_cast<std::size_t>(midPlane)];
                // Both ends lie on the plane Y = y and luminance is linear, so interpolating by
                // this fraction stays on it.
                const double t = (coordinate - left[axis]) / (right[axis] - left[axis]);
                const Vector3 mid { left[0] + (right[0] - left[0]) * t,
                    left[1] + (right[1] - left[1]) * t, left[2] + (right[2] - left[2]) * t };
                const double midHue = hueOf(mid);
                if (inCyclicOrder(leftHue, target, midHue)) {
                    right = mid;
                    rightPlane = midPlane;
                } else {
                    left = mid;
                    leftHue = midHue;
                    leftPlane = midPlane;
                }
            }
        }
        return { (left[0] + right[0]) / 2.0, (left[1] + right[1]) / 2.0,
            (left[2] + right[2]) / 2.0 };
    }

    Matrix3 m_scaledFromLinear {};
    Matrix3 m_linearFromScaled {};
    std::array<double, 255> m_planes {};
};

// Tones go in as whole numbers, 0 to 99 in steps of 3, across 240 hues and 7 chromas.
TEST(HctSolverShortcuts, GiveThePlainAlgorithmsColoursOnAGrid)
{
    const PlainSolver plain;
    for (double hue = 0.0; hue < 360.0; hue += 1.5) {
        for (const double chroma : { 0.5, 4.0, 16.0, 36.0, 60.0, 90.0, 150.0 }) {
            for (int tone = 0; tone <= 100; tone += 3) {
                const ui::Argb expected = plain.solve(hue, chroma, tone);
                const ui::Argb actual = ui::solveHct(hue, chroma, tone);
                if (actual != expected) {
                    ADD_FAILURE() << "hue " << hue << " chroma " << chroma << " tone " << tone
                                  << ": " << ui::formatArgb(actual) << ", plainly "
                                  << ui::formatArgb(expected);
                }
            }
        }
    }
}

TEST(HctSolverShortcuts, GiveThePlainAlgorithmsColoursForRandomRequests)
{
    // Random doubles reach hues and tones between the grid's round numbers, and solveHcts
    // (which shares hue factors between neighbours) must agree too.
    const PlainSolver plain;
    std::mt19937_64 random(20240611);
    std::uniform_real_distribution<double> hue(-30.0, 390.0);
    std::uniform_real_distribution<double> chroma(0.0, 140.0);
    std::uniform_real_distribution<double> tone(0.0, 100.0);
    std::vector<ui::Hct> requests;
    for (int i = 0; i < 20000; ++i) {
        const double h = hue(random);
        const double t = tone(random);
        requests.push_back({ h, chroma(random), t });
        // The second request repeats the hue and tone with a new chroma, so the batch sees
        // neighbours that can share hue factors.
        requests.push_back({ h, chroma(random), t }); // same hue and tone, as in a palette
    }
    std::vector<ui::Argb> batch(requests.size());
    ui::solveHcts(requests, batch);
    int mismatches = 0;
    for (std::size_t i = 0; i < requests.size() && mismatches < 10; ++i) {
        const ui::Hct& r = requests[i];
        const ui::Argb expected = plain.solve(r.hue, r.chroma, r.tone);
        const ui::Argb single = ui::solveHct(r.hue, r.chroma, r.tone);
        if (single != expected || batch[i] != expected) {
            ++mismatches;
            ADD_FAILURE() << "hue " << r.hue << " chroma " << r.chroma << " tone " << r.tone << ": "
                          << ui::formatArgb(single) << " (batch " << ui::formatArgb(batch[i])
                          << "), plainly " << ui::formatArgb(expected);
        }
    }
}

TEST(SrgbTransfer, TabulatedDelinearisingMatchesTheFormulaAtEveryStep)
{
    // Around each value where the formula's rounding moves to the next channel, and across a
    // wide sweep, the table lookup must give the formula's channel.
    for (int channel = 0; channel < 255; ++channel) {
        // Two hundred halvings shrink [0, 100] below the spacing of doubles, leaving low at the
        // last value that still rounds to channel or below.
        double low = 0.0;
        double high = 100.0;
        for (int i = 0; i < 200; ++i) {
            const double mid = (low + high) / 2.0;
            (plainDelinearize(mid) <= channel ? low : high) = mid;
        }
        double value = low;
        // Forty doubles below the step and forty past it, so both sides of the rounding change are
        // checked.
        for (int i = 0; i < 40; ++i) {
            value = std::nextafter(value, -1.0);
        }
        for (int i = 0; i < 80; ++i, value = std::nextafter(value, 200.0)) {
            ASSERT_EQ(ui::delinearizeChannel(value), plainDelinearize(value))
                << "linear " << value << " near the step to " << channel + 1;
        }
    }
    std::mt19937_64 random(7);
    // 2^-40 up to about 181, which also reaches values above 100, where both functions must clamp
    // to 255.
    std::uniform_real_distribution<double> exponent(-40.0, 7.5);
    for (int i = 0; i < 200000; ++i) {
        const double value = std::exp2(exponent(random));
        ASSERT_EQ(ui::delinearizeChannel(value), plainDelinearize(value)) << "linear " << value;
    }
}

} // namespace
