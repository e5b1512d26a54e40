// The solver's fast pow against long-double pow: its error bound holds for every exponent used.
#include "ui/color/fast_pow_p.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <vector>

namespace {

using ui::detail::fastPow;
using ui::detail::fastPowError;

// The exponents of the HCT solver: t = alpha^(1/0.9), J's achromatic response, the inverse and
// forward compression, and some beside them up to the documented limit.
const double exponents[]
    = { 1.0 / 0.9, 0.7591129600237240, 1.0 / 0.42, 0.42, 1.0 / 2.4, 2.4, 2.5, 1.0, 1e-3 };

double relativeError(double x, double exponent)
{
    const long double exact
        = std::pow(static_cast<long double>(x), static_cast<long double>(exponent));
    const long double actual = fastPow(x, exponent, ui::detail::powTables());
    return static_cast<double>(std::fabs(actual - exact) / exact);
}

TEST(FastPow, StaysWithinItsBound)
{
    if (std::numeric_limits<long double>::digits < 64) {
        GTEST_SKIP() << "long double is no wider than double here: no reference to judge by";
    }
    std::vector<double> xs;
    // Where the mantissa slice changes (every 2^-7), on both sides, in several binades.
    for (const int binade : { -64, -30, -7, -1, 0, 1, 6, 63 }) {
        for (int slice = 0; slice <= 128; ++slice) {
            const double edge = std::ldexp(1.0 + slice / 128.0, binade);
            xs.push_back(edge);
            xs.push_back(std::nextafter(edge, 0.0));
            xs.push_back(std::nextafter(edge, 1e300));
        }
    }
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> anywhere(-64.0, 64.0);
    std::uniform_real_distribution<double> likely(-40.0, 8.0); // the solver's range
    for (int i = 0; i < 200000; ++i) {
        xs.push_back(std::exp2(i % 2 == 0 ? anywhere(random) : likely(random)));
    }
    for (const double exponent : exponents) {
        double worst = 0.0;
        double worstX = 0.0;
        for (const double x : xs) {
            if (x < 0x1p-64 || x > 0x1p64) {
                continue;
            }
            if (const double error = relativeError(x, exponent); error > worst) {
                worst = error;
                worstX = x;
            }
        }
        EXPECT_LT(worst, fastPowError) << "x^" << exponent << " at x = " << worstX;
        // The bound is an analysis, not a fit: a margin shows it was not just met by luck.
        EXPECT_LT(worst * 1.4, fastPowError) << "x^" << exponent << " at x = " << worstX;
    }
}

TEST(FastPow, LogAndExpStayWithinTheirBounds)
{
    if (std::numeric_limits<long double>::digits < 64) {
        GTEST_SKIP() << "long double is no wider than double here: no reference to judge by";
    }
    const auto& tables = ui::detail::powTables();
    std::mt19937_64 random(32);
    // log2: slice edges in the outermost binades, where the sum rounds most, and at random.
    std::vector<double> xs { 0x1p-64, 0x1p64, 1.0, 2.0, 0.5 };
    for (const int binade : { -64, -33, -1, 0, 32, 63 }) {
        for (int slice = 0; slice <= 128; ++slice) {
            const double edge = std::ldexp(1.0 + slice / 128.0, binade);
            xs.insert(xs.end(), { edge, std::nextafter(edge, 0.0), std::nextafter(edge, 1e300) });
        }
    }
    std::uniform_real_distribution<double> logs(-64.0, 64.0);
    for (int i = 0; i < 200000; ++i) {
        xs.push_back(std::exp2(logs(random)));
    }
    double worstLog = 0.0;
    for (const double x : xs) {
        if (!ui::detail::isFastLog2Argument(x)) {
            continue;
        }
        const long double exact = std::log2(static_cast<long double>(x));
        worstLog = std::fmax(
            worstLog, static_cast<double>(std::fabs(ui::detail::fastLog2(x, tables) - exact)));
    }
    EXPECT_LT(worstLog * 1.4, ui::detail::fastLog2Error) << "worst " << worstLog;
    // exp2: either side of where y's rounding to 2^-7 changes, and at random over (−256, 256).
    std::vector<double> ys { 0.0, -0.0, 1.0, -1.0, 255.9, -255.9 };
    for (const double centre : { -200.0, -1.0, 0.0, 1.0 / 256.0, 3.0 / 256.0, 100.0 }) {
        ys.insert(
            ys.end(), { centre, std::nextafter(centre, -1e300), std::nextafter(centre, 1e300) });
    }
    std::uniform_real_distribution<double> powers(-255.9, 255.9);
    for (int i = 0; i < 200000; ++i) {
        ys.push_back(powers(random));
    }
    double worstExp = 0.0;
    for (const double y : ys) {
        const long double exact = std::exp2(static_cast<long double>(y));
        worstExp = std::fmax(worstExp,
            static_cast<double>(std::fabs(ui::detail::fastExp2(y, tables) - exact) / exact));
    }
    EXPECT_LT(worstExp * 1.4, ui::detail::fastExp2Error) << "worst " << worstExp;
}

TEST(FastPow, HandsTheEdgesToStdPow)
{
    const auto& tables = ui::detail::powTables();
    for (const double exponent : exponents) {
        for (const double x :
            { 0.0, 1e-310, 0x1p-65, 0x1p65, 1e300, std::numeric_limits<double>::infinity() }) {
            EXPECT_EQ(fastPow(x, exponent, tables), std::pow(x, exponent)) << x << "^" << exponent;
        }
        EXPECT_TRUE(std::isnan(fastPow(std::nan(""), exponent, tables)));
    }
}

} // namespace
