// The HCT solver's shortcuts, each against the plain formula it replaces, at its edge cases.
#include "ui/color/hct_solver_p.h"
#include "ui/color/srgb.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using ui::detail::HueDirection;
using ui::detail::PointHue;
using ui::detail::Vector3;
constexpr double pi = ui::detail::pi;

double plainSanitize(double angle) { return std::fmod(angle + pi * 8.0, pi * 2.0); }

bool plainCyclicOrder(const HueDirection& from, const HueDirection& b, const HueDirection& c)
{
    const double start = from.angle();
    return plainSanitize(b.angle() - start) < plainSanitize(c.angle() - start);
}

HueDirection rotated(const HueDirection& d, double radians)
{
    const double cosine = std::cos(radians);
    const double sine = std::sin(radians);
    return { d.a * cosine - d.b * sine, d.a * sine + d.b * cosine };
}

TEST(SolverInternals, SanitizeRadiansIsFmodExactly)
{
    std::vector<double> angles { 0.0, -0.0, pi, -pi, 2.0 * pi, -2.0 * pi, 3.0 * pi, -3.0 * pi,
        1e-300, -1e-300, 1.5 * pi, -1.5 * pi, 5.0 * pi, -5.0 * pi, 40.0, -40.0 };
    // Exactly where fmod's quotient changes, and next to it.
    for (double& edge : std::vector<double> { -2.0 * pi, 0.0, 2.0 * pi }) {
        for (int i = 0; i < 3; ++i) {
            edge = std::nextafter(edge, -10.0);
        }
        for (int i = 0; i < 6; ++i, edge = std::nextafter(edge, 10.0)) {
            angles.push_back(edge);
        }
    }
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> hue(-pi, pi);
    std::uniform_real_distribution<double> wide(-30.0, 30.0);
    for (int i = 0; i < 300000; ++i) {
        angles.push_back(hue(random) - hue(random)); // what the solver passes
        angles.push_back(wide(random));
    }
    for (const double angle : angles) {
        ASSERT_EQ(ui::detail::sanitizeRadians(angle), plainSanitize(angle)) << angle;
    }
}

TEST(SolverInternals, RoughPowStaysWithinItsBound)
{
    std::mt19937_64 random(12);
    std::uniform_real_distribution<double> exponent(-1000.0, 1000.0);
    std::uniform_real_distribution<double> likely(-60.0, 2.0); // the solver's range
    double worst = 0.0;
    for (int i = 0; i < 400000; ++i) {
        const double x = std::exp2(i % 2 == 0 ? exponent(random) : likely(random));
        const double exact = std::pow(x, 0.42);
        worst = std::fmax(worst, std::fabs(ui::detail::roughPow042(x) - exact) / exact);
    }
    EXPECT_LT(worst, 3e-8);
    EXPECT_LT(3e-8 * 10.0, ui::detail::roughPowError) << "the bounds need a wide margin";
    EXPECT_EQ(ui::detail::roughPow042(0.0), 0.0);
    EXPECT_EQ(ui::detail::roughPow042(1e-310), std::pow(1e-310, 0.42));
}

TEST(SolverInternals, VectorComparisonOfHuesMatchesTheAngles)
{
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> angle(-pi, pi);
    std::uniform_real_distribution<double> logLength(-30.0, 10.0);
    const auto randomDirection = [&] {
        const double length = std::exp2(logLength(random));
        const double a = angle(random);
        return HueDirection { length * std::cos(a), length * std::sin(a) };
    };
    // Gaps from far apart down to below the rounding of the angles.
    const double gaps[] = { 1.0, 1e-3, 1e-9, 1e-11, 1e-12, 1e-13, 1e-15, 0.0 };
    for (int i = 0; i < 20000; ++i) {
        const HueDirection from = randomDirection();
        const HueDirection b = randomDirection();
        const HueDirection c = randomDirection();
        const double gap = gaps[i % std::size(gaps)];
        const HueDirection cases[][3] = {
            { from, b, c }, { from, b, rotated(b, gap) }, // b and c nearly equal
            { from, b, rotated(b, -gap) },
            { from, rotated(from, gap), c }, // b next to `from`, on either side
            { from, rotated(from, -gap), c }, { from, b, rotated(b, pi + gap) }, // opposite
            { from, HueDirection {}, c }, // a zero vector
        };
        for (const auto& [f, first, second] : cases) {
            ASSERT_EQ(ui::detail::areInCyclicOrderExactly(f, first, second),
                plainCyclicOrder(f, first, second))
                << "gap " << gap << " from " << f.angle() << ": " << first.angle() << " vs "
                << second.angle();
        }
    }
}

TEST(SolverInternals, RoughHuesDecideAsTheExactOnes)
{
    // Points of the sRGB cube and targets placed ever closer to their hues: the rough
    // comparison must either be right or leave the decision to the exact hues.
    std::mt19937_64 random(14);
    std::uniform_real_distribution<double> channel(0.0, 100.0);
    const auto randomPoint = [&] {
        Vector3 p { channel(random), channel(random), channel(random) };
        // On a face, as the bisection's points are.
        p[random() % 3] = random() % 2 == 0 ? 0.0 : 100.0;
        return p;
    };
    const double offsets[] = { 0.0, 1e-14, -1e-12, 1e-10, -1e-8, 1e-7, -1e-6, 1e-5, 1e-3 };
    for (int i = 0; i < 20000; ++i) {
        const Vector3 leftPoint = randomPoint();
        const Vector3 midPoint = randomPoint();
        const PointHue left(leftPoint);
        const PointHue mid(midPoint);
        const HueDirection exactLeft = ui::detail::hueOf(leftPoint);
        const HueDirection exactMid = ui::detail::hueOf(midPoint);
        const double offset = offsets[i % std::size(offsets)];
        for (const double base : { exactMid.angle(), exactLeft.angle() }) {
            const double target = base + offset;
            const HueDirection targetDirection { std::cos(target), std::sin(target), target };
            const PointHue targetHue(targetDirection);
            ASSERT_EQ(ui::detail::areInCyclicOrder(left, targetHue, mid),
                plainCyclicOrder(exactLeft, targetDirection, exactMid))
                << "offset " << offset;
            ASSERT_EQ(ui::detail::areInCyclicOrder(left, mid, targetHue),
                plainCyclicOrder(exactLeft, exactMid, targetDirection))
                << "offset " << offset;
        }
    }
}

TEST(SolverInternals, GamutLimitAtAWholeToneIsTheSamePoint)
{
    // The vertices of whole tones are made once; the point must be exactly the one found from
    // the luminance alone, at every tone and around the hue circle (and for tones between).
    for (const double tone : { 0.0, 0.5, 1.0, 10.0, 33.3, 40.0, 50.0, 80.0, 90.0, 99.0, 100.0 }) {
        const double y = ui::yFromLstar(tone);
        for (int step = 0; step < 720; ++step) {
            const double hue = step * pi / 360.0;
            const Vector3 expected = ui::detail::gamutLimit(y, hue);
            const Vector3 actual = ui::detail::gamutLimitAtTone(tone, y, hue);
            ASSERT_EQ(actual, expected) << "tone " << tone << ", hue " << hue;
        }
    }
    for (int tone = 0; tone <= 100; ++tone) {
        const double y = ui::yFromLstar(tone);
        for (const double hue : { 0.0, 1.0, 2.5, 4.0, 5.5 }) {
            ASSERT_EQ(ui::detail::gamutLimitAtTone(tone, y, hue), ui::detail::gamutLimit(y, hue))
                << "tone " << tone << ", hue " << hue;
        }
    }
}

} // namespace
