// The HCT solver: the sRGB colour of a hue, chroma and tone.
#include "ui/color/fast_pow_p.h"
#include "ui/color/hct.h"
#include "ui/color/hct_solver_p.h"
#include "ui/color/srgb.h"
#include "ui/color/viewing_conditions.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ui {

namespace {

detail::SolverConstants makeSolverConstants()
{
    const ViewingConditions& conditions = defaultViewingConditions();
    detail::SolverConstants constants {};
    detail::Matrix3 scale {};
    detail::Matrix3 inverseScale {};
    for (int i = 0; i < 3; ++i) {
        scale[i][i] = conditions.rgbD[i] * conditions.fl / 100.0;
        inverseScale[i][i] = 100.0 / conditions.fl / conditions.rgbD[i];
    }
    const detail::Matrix3 coneFromLinearRgb
        = detail::multiply(detail::coneFromXyz, detail::xyzFromLinearRgb);
    constants.scaledDiscountFromLinearRgb = detail::multiply(scale, coneFromLinearRgb);
    constants.linearRgbFromScaledDiscount = detail::multiply(detail::linearRgbFromXyz,
        detail::multiply(detail::inverse(detail::coneFromXyz), inverseScale));

    constants.chromaToAlpha
        = 1.0 / std::pow(1.64 - std::pow(0.29, conditions.backgroundYToWhiteY), 0.73);
    constants.jExponent = 1.0 / conditions.c / conditions.z;
    return constants;
}

} // namespace

namespace detail {

const SolverConstants& solverConstants()
{
    static const SolverConstants constants = makeSolverConstants();
    return constants;
}

} // namespace detail

namespace {

using detail::Vector3;

double decompress(double adapted)
{
    const double magnitude = std::fabs(adapted);
    const double quotient = 27.13 * magnitude / (400.0 - magnitude);
    // Not std::fmax, which compilers call out of line; NaN gives 0 as it would there.
    const double base = quotient > 0.0 ? quotient : 0.0;
    // copysign differs from sign × pow only in the sign of a zero result, which no later
    // test or sum can see.
    return std::copysign(std::pow(base, 1.0 / 0.42), adapted);
}

/// One request's progress through the search for its exact colour: Newton's method on
/// CAM16 lightness J, at most five rounds.
struct LightnessSearch {
    /// Unsure: the enclosed search could not tell what the exact one decides.
    enum class Status { Searching, Found, OutOfGamut, Unsure };

    Status status = Status::Searching;
    Argb found = 0;
    double hueRadians = 0.0;
    double chroma = 0.0;
    double y = 0.0;
    double p1 = 0.0;
    double hueSin = 0.0;
    double hueCos = 0.0;
    double j = 0.0;
    double jHigh = 0.0; ///< the enclosed search's J is [j, jHigh]
};

/// The search for one request. `previous`, if given, is an earlier search whose hue
/// factors are reused when its hue is the same.
LightnessSearch startSearch(
    double hue, double chroma, double tone, const LightnessSearch* previous = nullptr)
{
    assert(std::isfinite(hue) && std::isfinite(chroma) && std::isfinite(tone)
        && "solveHct needs finite hue, chroma and tone");
    LightnessSearch search;
    if (chroma < 0.0001 || tone < 0.0001 || tone > 99.9999) {
        search.status = LightnessSearch::Status::Found;
        search.found = argbFromLstar(tone);
        return search;
    }
    search.hueRadians = detail::sanitizeDegrees(hue) / 180.0 * detail::pi;
    search.chroma = chroma;
    search.y = yFromLstar(tone);
    if (previous && previous->hueRadians == search.hueRadians && previous->p1 != 0.0) {
        search.p1 = previous->p1;
        search.hueSin = previous->hueSin;
        search.hueCos = previous->hueCos;
    } else {
        const ViewingConditions& conditions = defaultViewingConditions();
        const double eccentricity = 0.25 * (std::cos(search.hueRadians + 2.0) + 3.8);
        search.p1 = eccentricity * (50000.0 / 13.0) * conditions.nc * conditions.ncb;
        search.hueSin = std::sin(search.hueRadians);
        search.hueCos = std::cos(search.hueRadians);
    }
    // Initial estimate of J; Y is roughly proportional to J².
    search.j = std::sqrt(search.y) * 11.0;
    search.jHigh = search.j;
    return search;
}

/// Round `iteration` (0..4) of the search; the last round always ends it.
void stepSearch(LightnessSearch& search, int iteration)
{
    const ViewingConditions& conditions = defaultViewingConditions();
    const detail::SolverConstants& constants = detail::solverConstants();
    const double j = search.j;

    // The inverse of the CAM16 model (Li et al. 2017), from J, C and h to linear sRGB.
    const double jNormalized = j / 100.0;
    const double alpha
        = search.chroma == 0.0 || j == 0.0 ? 0.0 : search.chroma / std::sqrt(jNormalized);
    const double t = std::pow(alpha * constants.chromaToAlpha, 1.0 / 0.9);
    const double achromatic = conditions.aw * std::pow(jNormalized, constants.jExponent);
    const double p2 = achromatic / conditions.nbb;
    const double gamma = 23.0 * (p2 + 0.305) * t
        / (23.0 * search.p1 + 11.0 * t * search.hueCos + 108.0 * t * search.hueSin);
    const double a = gamma * search.hueCos;
    const double b = gamma * search.hueSin;
    const double redAdapted = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
    const double greenAdapted = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
    const double blueAdapted = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
    const Vector3 scaled {
        decompress(redAdapted),
        decompress(greenAdapted),
        decompress(blueAdapted),
    };
    const Vector3 linear = detail::multiply(constants.linearRgbFromScaledDiscount, scaled);
    if (linear[0] < 0.0 || linear[1] < 0.0 || linear[2] < 0.0) {
        search.status = LightnessSearch::Status::OutOfGamut;
        return;
    }
    const double fnj = detail::luminanceFromLinearRgb[0] * linear[0]
        + detail::luminanceFromLinearRgb[1] * linear[1]
        + detail::luminanceFromLinearRgb[2] * linear[2];
    if (fnj <= 0.0) {
        search.status = LightnessSearch::Status::OutOfGamut;
        return;
    }
    if (iteration == 4 || std::fabs(fnj - search.y) < 0.002) {
        if (linear[0] > 100.01 || linear[1] > 100.01 || linear[2] > 100.01) {
            search.status = LightnessSearch::Status::OutOfGamut;
            return;
        }
        search.status = LightnessSearch::Status::Found;
        search.found = argbFromLinearRgb(linear[0], linear[1], linear[2]);
        return;
    }
    // Newton step, with dY/dJ ≈ 2Y/J.
    search.j = j - (fnj - search.y) * j / (2.0 * fnj);
}

// The enclosed search: the exact search's arithmetic on ranges [low, high] that are known to
// hold the exact search's values. Each bound is the exact search's own operation applied to
// the operands' bounds in the order that makes it a bound: +, −, ×, ÷ and sqrt are correctly
// rounded, hence monotonic in each operand, so no rounding needs to be accounted for. Only
// std::pow is replaced, by fastPow, and its range covers the error of both (powRange). The
// search follows the exact one while every test it makes falls the same way for the whole
// range; when one might not, it stops as Unsure and the exact search runs instead. So the
// colour is always the exact search's.

/// A closed range of doubles.
struct Range {
    double low;
    double high;
};

Range plus(const Range& x, const Range& y) { return { x.low + y.low, x.high + y.high }; }
Range plus(double x, const Range& y) { return { x + y.low, x + y.high }; }
Range minus(const Range& x, const Range& y) { return { x.low - y.high, x.high - y.low }; }
Range minus(const Range& x, double y) { return { x.low - y, x.high - y }; }

Range times(const Range& x, double k)
{
    const double a = x.low * k;
    const double b = x.high * k;
    return k >= 0.0 ? Range { a, b } : Range { b, a };
}

/// x · y for y ≥ 0; x of any sign.
Range timesNonNegative(const Range& x, const Range& y)
{
    return { x.low * (x.low >= 0.0 ? y.low : y.high), x.high * (x.high >= 0.0 ? y.high : y.low) };
}

/// 1/k (k > 0) moved by 2^-49 away from zero and towards it: for every x, fl(x · outward) lies
/// beyond fl(x / k), away from zero, and fl(x · inward) short of it, since the three
/// roundings move each by at most 3 · 2^-53. A division becomes a multiplication.
struct Reciprocal {
    double outward;
    double inward;

    explicit constexpr Reciprocal(double k)
        : outward(1.0 / k * (1.0 + 0x1p-49))
        , inward(1.0 / k * (1.0 - 0x1p-49))
    {
    }
};

/// A range that holds fl(x / k) for each x in `x`, for k > 0.
Range over(const Range& x, const Reciprocal& k)
{
    return { x.low * (x.low >= 0.0 ? k.inward : k.outward),
        x.high * (x.high >= 0.0 ? k.outward : k.inward) };
}

/// x / y for y > 0; x of any sign.
Range overPositive(const Range& x, const Range& y)
{
    return { x.low / (x.low >= 0.0 ? y.high : y.low), x.high / (x.high >= 0.0 ? y.low : y.high) };
}

Range magnitudeOf(const Range& x)
{
    if (x.low >= 0.0) {
        return x;
    }
    if (x.high <= 0.0) {
        return { -x.high, -x.low };
    }
    // Not std::fmax, which compilers call out of line.
    return { 0.0, -x.low > x.high ? -x.low : x.high };
}

/// The error of std::pow assumed by powRange: 2^-45, some 100 ulp, far beyond any libm's.
constexpr double libmPowError = 0x1p-45;
/// The relative widening of powRange, ample over fastPowError + libmPowError and the
/// roundings of the widening itself.
constexpr double powWidening = 0x1p-40;
static_assert(powWidening > 4.0 * (detail::fastPowError + libmPowError));

/// A range that holds std::pow(x, exponent) for each x in `x` (x.low ≥ 0, 0 < exponent ≤ 2.5).
Range powRange(const Range& x, double exponent, const detail::PowTables& tables)
{
    const double low = detail::fastPow(x.low, exponent, tables);
    double high = 0.0;
    if (x.high == x.low) {
        high = low * (1.0 + powWidening);
    } else if (x.low >= 0x1p-64 && x.low <= 0x1p64 && x.high - x.low <= x.low * 0x1p-20) {
        // One pow for both ends: with q = high / low − 1 ≤ 2^-20, (1 + q)^e ≤ e^(eq) ≤
        // 1 + eq(1 + 2^-16). x.high − x.low is exact, and 2^-k ≥ 1/low for the binade 2^k
        // of low, so q is at most the exact product below; 1.001 covers its roundings.
        const auto lowBits = std::bit_cast<std::uint64_t>(x.low);
        const double inverseBinade
            = std::bit_cast<double>((std::uint64_t { 2046 } - (lowBits >> 52)) << 52);
        const double growth = exponent * ((x.high - x.low) * inverseBinade) * 1.001;
        high = low * (1.0 + (growth + powWidening));
    } else {
        high = detail::fastPow(x.high, exponent, tables) * (1.0 + powWidening);
    }
    return { low * (1.0 - powWidening), high };
}

Range decompressRange(const Range& adapted, const detail::PowTables& tables, bool& unsure)
{
    const Range magnitude = magnitudeOf(adapted);
    if (!(magnitude.high < 400.0)) {
        unsure = true; // the exact quotient may be negative or infinite
        return { 0.0, 0.0 };
    }
    // Growing with the magnitude: numerator up, denominator (positive) down; never negative.
    const Range base { 27.13 * magnitude.low / (400.0 - magnitude.low),
        27.13 * magnitude.high / (400.0 - magnitude.high) };
    const Range power = powRange(base, 1.0 / 0.42, tables);
    if (adapted.low > 0.0) {
        return power;
    }
    if (adapted.high < 0.0) {
        return { -power.high, -power.low };
    }
    return { -power.high, power.high };
}

Range rowTimes(const detail::Vector3& row, const Range (&v)[3])
{
    return plus(plus(times(v[0], row[0]), times(v[1], row[1])), times(v[2], row[2]));
}

/// stepSearch on the enclosed search: J in [search.j, search.jHigh].
void stepEnclosedSearch(LightnessSearch& search, int iteration, const detail::PowTables& tables)
{
    using Status = LightnessSearch::Status;
    const ViewingConditions& conditions = defaultViewingConditions();
    const detail::SolverConstants& constants = detail::solverConstants();
    const Range j { search.j, search.jHigh };
    // chroma ≥ 0.0001 here, so alpha's test is on J alone.
    if (!(j.low > 0.0)) {
        search.status = Status::Unsure;
        return;
    }
    constexpr Reciprocal hundred(100.0);
    constexpr Reciprocal adaptedScale(1403.0);
    const Range jNormalized = over(j, hundred);
    // Falling as the root grows.
    const Range alpha { search.chroma / std::sqrt(jNormalized.high),
        search.chroma / std::sqrt(jNormalized.low) };
    const Range t = powRange(times(alpha, constants.chromaToAlpha), 1.0 / 0.9, tables);
    const Range achromatic
        = times(powRange(jNormalized, constants.jExponent, tables), conditions.aw);
    const Range p2 = over(achromatic, Reciprocal(conditions.nbb));
    const Range denominator = plus(plus(23.0 * search.p1, times(times(t, 11.0), search.hueCos)),
        times(times(t, 108.0), search.hueSin));
    if (!(denominator.low > 0.0)) {
        search.status = Status::Unsure;
        return;
    }
    // Both factors of the numerator are non-negative.
    const Range p2Shifted = times(plus(0.305, p2), 23.0);
    const Range numerator { p2Shifted.low * t.low, p2Shifted.high * t.high };
    const Range gamma { numerator.low / denominator.high, numerator.high / denominator.low };
    const Range a = times(gamma, search.hueCos);
    const Range b = times(gamma, search.hueSin);
    const Range achromaticPart = times(p2, 460.0);
    bool unsure = false;
    const Range scaled[3] = {
        decompressRange(
            over(plus(plus(achromaticPart, times(a, 451.0)), times(b, 288.0)), adaptedScale),
            tables, unsure),
        decompressRange(
            over(minus(minus(achromaticPart, times(a, 891.0)), times(b, 261.0)), adaptedScale),
            tables, unsure),
        decompressRange(
            over(minus(minus(achromaticPart, times(a, 220.0)), times(b, 6300.0)), adaptedScale),
            tables, unsure),
    };
    const Range linear[3] = {
        rowTimes(constants.linearRgbFromScaledDiscount[0], scaled),
        rowTimes(constants.linearRgbFromScaledDiscount[1], scaled),
        rowTimes(constants.linearRgbFromScaledDiscount[2], scaled),
    };
    if (unsure) {
        search.status = Status::Unsure;
        return;
    }
    if (linear[0].high < 0.0 || linear[1].high < 0.0 || linear[2].high < 0.0) {
        search.status = Status::OutOfGamut;
        return;
    }
    if (!(linear[0].low >= 0.0 && linear[1].low >= 0.0 && linear[2].low >= 0.0)) {
        search.status = Status::Unsure;
        return;
    }
    // Every channel is non-negative from here.
    const Range fnj = rowTimes(detail::luminanceFromLinearRgb, linear);
    if (fnj.high <= 0.0) {
        search.status = Status::OutOfGamut;
        return;
    }
    if (!(fnj.low > 0.0)) {
        search.status = Status::Unsure;
        return;
    }
    const Range error = minus(fnj, search.y);
    const Range distance = magnitudeOf(error);
    const bool converged = distance.high < 0.002;
    if (!converged && !(distance.low >= 0.002)) {
        search.status = Status::Unsure;
        return;
    }
    if (iteration == 4 || converged) {
        if (linear[0].low > 100.01 || linear[1].low > 100.01 || linear[2].low > 100.01) {
            search.status = Status::OutOfGamut;
            return;
        }
        const int red = detail::channelOfRange(linear[0].low, linear[0].high);
        const int green = detail::channelOfRange(linear[1].low, linear[1].high);
        const int blue = detail::channelOfRange(linear[2].low, linear[2].high);
        if (!(linear[0].high <= 100.01 && linear[1].high <= 100.01 && linear[2].high <= 100.01)
            || red < 0 || green < 0 || blue < 0) {
            search.status = Status::Unsure;
            return;
        }
        search.status = Status::Found;
        search.found = argbFromRgb(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green),
            static_cast<std::uint8_t>(blue));
        return;
    }
    const Range step = overPositive(timesNonNegative(error, j), times(fnj, 2.0));
    search.j = j.low - step.high;
    search.jHigh = j.high - step.low;
}

Argb finishSearch(const LightnessSearch& search)
{
    if (search.status == LightnessSearch::Status::Found) {
        return search.found;
    }
    const Vector3 limit = detail::gamutLimit(search.y, search.hueRadians);
    return argbFromLinearRgb(limit[0], limit[1], limit[2]);
}

/// The colour of a started search by the exact search alone.
Argb runExactSearch(LightnessSearch search)
{
    for (int iteration = 0; search.status == LightnessSearch::Status::Searching; ++iteration) {
        stepSearch(search, iteration);
    }
    return finishSearch(search);
}

/// The colour of a started search: enclosed first, exactly when that is unsure.
Argb runSearch(const LightnessSearch& start, const detail::PowTables& tables)
{
    LightnessSearch search = start;
    for (int iteration = 0; search.status == LightnessSearch::Status::Searching; ++iteration) {
        stepEnclosedSearch(search, iteration, tables);
    }
    return search.status == LightnessSearch::Status::Unsure ? runExactSearch(start)
                                                            : finishSearch(search);
}

} // namespace

namespace detail {

Argb solveHctExactly(double hue, double chroma, double tone)
{
    return runExactSearch(startSearch(hue, chroma, tone));
}

} // namespace detail

Argb solveHct(double hue, double chroma, double tone)
{
    return runSearch(startSearch(hue, chroma, tone), detail::powTables());
}

void solveHcts(std::span<const Hct> requests, std::span<Argb> colors)
{
    assert(requests.size() == colors.size() && "solveHcts needs one colour per request");
    const detail::PowTables& tables = detail::powTables();
    const std::size_t count = std::min(requests.size(), colors.size());
    LightnessSearch previous; // p1 == 0: no hue factors yet
    const auto start = [&](std::size_t i) {
        const Hct& request = requests[i];
        // A palette's requests come in runs of one hue, whose factors are computed once.
        LightnessSearch search = startSearch(request.hue, request.chroma, request.tone, &previous);
        if (search.p1 != 0.0) {
            previous = search;
        }
        return search;
    };
    // Two searches at a time, step by step: one's arithmetic fills the other's waits.
    std::size_t i = 0;
    for (; i + 1 < count; i += 2) {
        LightnessSearch first = start(i);
        LightnessSearch second = start(i + 1);
        const LightnessSearch firstStart = first;
        const LightnessSearch secondStart = second;
        for (int iteration = 0; first.status == LightnessSearch::Status::Searching
             || second.status == LightnessSearch::Status::Searching;
             ++iteration) {
            if (first.status == LightnessSearch::Status::Searching) {
                stepEnclosedSearch(first, iteration, tables);
            }
            if (second.status == LightnessSearch::Status::Searching) {
                stepEnclosedSearch(second, iteration, tables);
            }
        }
        colors[i] = first.status == LightnessSearch::Status::Unsure ? runExactSearch(firstStart)
                                                                    : finishSearch(first);
        colors[i + 1] = second.status == LightnessSearch::Status::Unsure
            ? runExactSearch(secondStart)
            : finishSearch(second);
    }
    if (i < count) {
        colors[i] = runSearch(start(i), tables);
    }
}

} // namespace ui
