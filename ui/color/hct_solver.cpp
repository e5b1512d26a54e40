// The HCT solver: the sRGB colour of a hue, chroma and tone.
#include "ui/color/fast_pow_p.h"
#include "ui/color/hct.h"
#include "ui/color/hct_solver_p.h"
#include "ui/color/srgb.h"
#include "ui/color/viewing_conditions.h"

#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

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
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            constants.linearRgbFromScaledDiscountMagnitudes[row][column]
                = std::fabs(constants.linearRgbFromScaledDiscount[row][column]);
        }
    }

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
    double tone = 0.0;
    double y = 0.0;
    double p1 = 0.0;
    double hueSin = 0.0;
    double hueCos = 0.0;
    double j = 0.0;
    /// The enclosed search's bound on |j − the exact search's j|.
    double jRadius = 0.0;
    /// For the enclosed search's bounds: 11|cos h| + 108|sin h|, the weight of t in the
    /// denominator of gamma, and each adapted channel's weight of gamma.
    double denominatorWeight = 0.0;
    std::array<double, 3> adaptedWeights {};
    /// log2(chroma · chromaToAlpha) by fastLog2, NaN when out of its range.
    double log2ChromaScale = 0.0;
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
    search.tone = tone;
    search.y = yFromLstar(tone);
    if (previous && previous->hueRadians == search.hueRadians && previous->p1 != 0.0) {
        search.p1 = previous->p1;
        search.hueSin = previous->hueSin;
        search.hueCos = previous->hueCos;
        search.denominatorWeight = previous->denominatorWeight;
        search.adaptedWeights = previous->adaptedWeights;
    } else {
        const ViewingConditions& conditions = defaultViewingConditions();
        const double eccentricity = 0.25 * (std::cos(search.hueRadians + 2.0) + 3.8);
        search.p1 = eccentricity * (50000.0 / 13.0) * conditions.nc * conditions.ncb;
        search.hueSin = std::sin(search.hueRadians);
        search.hueCos = std::cos(search.hueRadians);
        const double cosine = std::fabs(search.hueCos);
        const double sine = std::fabs(search.hueSin);
        search.denominatorWeight = 11.0 * cosine + 108.0 * sine;
        search.adaptedWeights = { 451.0 * cosine + 288.0 * sine, 891.0 * cosine + 261.0 * sine,
            220.0 * cosine + 6300.0 * sine };
    }
    // Initial estimate of J; Y is roughly proportional to J².
    search.j = std::sqrt(search.y) * 11.0;
    const double chromaScale = chroma * detail::solverConstants().chromaToAlpha;
    search.log2ChromaScale = detail::isFastLog2Argument(chromaScale)
        ? detail::fastLog2(chromaScale, detail::powTables())
        : std::numeric_limits<double>::quiet_NaN();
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

// The enclosed search: the exact search's arithmetic with fastPow in place of std::pow, each
// value carrying a bound on its distance from the exact search's value. The search follows the
// exact one while every test it makes falls the same way for the whole of each bound; when one
// might not, it stops as Unsure and the exact search runs instead. So the colour is always the
// exact search's.
//
// The bounds. Where both searches apply the same correctly rounded operation to operands whose
// exact results differ by at most D, their results differ by at most D(1 + u) + 2u|c|(1 + 2u),
// u = 2^-53, c the result: each rounds by at most u|·|. So a value's relative radius ρ grows
// through a product or quotient by its operands' ρ plus 2^-51 (a power: by the exponent times
// the operand's ρ, plus the two pows' errors), and a sum's absolute radius is its terms' radii
// plus 2^-51 of the sum of their magnitudes per addition. The constants below round these up:
// radii stay below 2^-20 relative (or the search is Unsure), so products of radii, a quotient's
// 1/(1 − ρ), a power's (1 ± ρ)^e beyond its first order, and the roundings of the radius
// arithmetic itself all fit in radiusGrowth. Radii grow some sixfold a round, from 2^-40 in
// the first, so they stay far below that.

/// Room for products of radii and the roundings of computing a radius.
constexpr double radiusGrowth = 1.0 + 0x1p-16;
/// The largest relative radius the bounds allow.
constexpr double largestRelativeRadius = 0x1p-20;
/// The error of std::pow assumed: 2^-45, some 100 ulp, far beyond any libm's.
constexpr double libmPowError = 0x1p-45;
/// Both pows' error in a power's relative radius.
constexpr double powRadius = 0x1p-43;
static_assert(powRadius >= detail::fastPowError + libmPowError);

/// stepSearch on several enclosed searches side by side: stage by stage across the searches,
/// so that the processor overlaps their independent arithmetic instead of waiting on one
/// search's chain of divisions and pows. Searches that have ended are computed on as well,
/// and left as they are.
template <std::size_t lanes>
void stepEnclosedSearches(std::array<LightnessSearch, lanes>& searches,
    const std::array<int, lanes>& iterations, const detail::PowTables& tables)
{
    using Status = LightnessSearch::Status;
    const ViewingConditions& conditions = defaultViewingConditions();
    const detail::SolverConstants& constants = detail::solverConstants();
    const auto settle = [](LightnessSearch& search, Status status) {
        if (search.status == Status::Searching) {
            search.status = status;
        }
    };

    // J to the adapted responses: the exact search's formulas, line by line.
    double adapted[lanes][3];
    double adaptedRadius[lanes][3];
    for (std::size_t k = 0; k < lanes; ++k) {
        LightnessSearch& search = searches[k];
        const double j = search.j;
        const double jRho = search.jRadius / j;
        // Also j > 0 for both searches; chroma ≥ 0.0001 here, so alpha's test is on J alone.
        if (!(j > 0.0 && jRho <= largestRelativeRadius)) {
            settle(search, Status::Unsure);
        }
        const double jNormalized = j / 100.0;
        if (!detail::isFastLog2Argument(jNormalized)) {
            settle(search, Status::Unsure);
        }
        // One logarithm for both powers of J: t = (chroma·k / sqrt(J/100))^(1/0.9), and
        // J/100 to the exponent of the achromatic response.
        const double log2J = detail::fastLog2(jNormalized, tables);
        const double t
            = detail::fastExp2((1.0 / 0.9) * (search.log2ChromaScale - 0.5 * log2J), tables);
        const double achromatic
            = conditions.aw * detail::fastExp2(constants.jExponent * log2J, tables);
        const double p2 = achromatic / conditions.nbb;
        // t: the exact search's base, chroma·k·(J/100)^-1/2, rounded three times, to the
        // power 1/0.9 has ρ ≤ (5/9)ρ(J/100); ours carries fastLog2's error (twice: chroma·k's
        // and J's) and the roundings of its exponent, under 52 in size, into e^y, then
        // fastExp2's, and libm's pow has its own: under 2^-43.9 in all. p2: J/100 to the
        // exponent, with fastLog2's error times the exponent, fastExp2's and libm's, then two
        // more operations. Each rounded up.
        const double tRho = 0.6 * jRho + 0x1p-41;
        const double p2Rho = constants.jExponent * 1.001 * jRho + 0x1p-41;
        const double denominator
            = 23.0 * search.p1 + 11.0 * t * search.hueCos + 108.0 * t * search.hueSin;
        const double tTerms = t * search.denominatorWeight;
        const double denominatorRadius
            = (tTerms * tRho + 0x1p-47 * (23.0 * search.p1 + tTerms)) * radiusGrowth;
        if (!(denominator * largestRelativeRadius > denominatorRadius)) {
            settle(search, Status::Unsure);
        }
        const double gamma = 23.0 * (p2 + 0.305) * t / denominator;
        const double gammaRho
            = (p2Rho + tRho + denominatorRadius / denominator) * radiusGrowth + 0x1p-49;
        const double a = gamma * search.hueCos;
        const double b = gamma * search.hueSin;
        adapted[k][0] = (460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0;
        adapted[k][1] = (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0;
        adapted[k][2] = (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0;
        // The terms' radii, their products and sums rounded in both searches, and the
        // division: 2^-47 of the magnitudes covers every rounding.
        const double achromaticTerm = 460.0 * p2 * (p2Rho + 0x1p-47);
        const double gammaTerm = gamma * (gammaRho + 0x1p-47);
        for (std::size_t c = 0; c < 3; ++c) {
            adaptedRadius[k][c]
                = (achromaticTerm + gammaTerm * search.adaptedWeights[c]) * (radiusGrowth / 1403.0);
        }
    }

    // The inverse compression: three pows per search, all independent.
    double scaled[lanes][3];
    double scaledRho[lanes][3];
    for (std::size_t k = 0; k < lanes; ++k) {
        for (std::size_t c = 0; c < 3; ++c) {
            const double magnitude = std::fabs(adapted[k][c]);
            const double radius = adaptedRadius[k][c];
            // Also fixes the sign, and keeps 400 − magnitude well away from zero.
            if (!(magnitude * largestRelativeRadius > radius && magnitude < 399.0)) {
                settle(searches[k], Status::Unsure);
            }
            const double quotient = 27.13 * magnitude / (400.0 - magnitude);
            // The numerator's ρ plus the denominator's, which is ρ·m/(400 − m) = ρ·q/27.13.
            const double quotientRho
                = radius / magnitude * (1.0 + quotient * (1.0 / 27.13)) * radiusGrowth + 0x1p-49;
            scaled[k][c]
                = std::copysign(detail::fastPow(quotient, 1.0 / 0.42, tables), adapted[k][c]);
            if (!(quotientRho <= largestRelativeRadius)) {
                settle(searches[k], Status::Unsure); // up to 400 times the magnitude's
            }
            scaledRho[k][c] = 2.39 * quotientRho + powRadius;
        }
    }

    // Linear RGB, the tests, and Newton's step.
    const detail::Matrix3& toLinear = constants.linearRgbFromScaledDiscount;
    const detail::Matrix3& toLinearMagnitudes = constants.linearRgbFromScaledDiscountMagnitudes;
    for (std::size_t k = 0; k < lanes; ++k) {
        LightnessSearch& search = searches[k];
        const detail::Vector3 s { scaled[k][0], scaled[k][1], scaled[k][2] };
        const detail::Vector3 linear = detail::multiply(toLinear, s);
        // Each scaled value's radius, plus the roundings of its product and the sums.
        const double scaledTerms[3] = {
            std::fabs(s[0]) * (scaledRho[k][0] + 0x1p-48),
            std::fabs(s[1]) * (scaledRho[k][1] + 0x1p-48),
            std::fabs(s[2]) * (scaledRho[k][2] + 0x1p-48),
        };
        double linearRadius[3];
        for (std::size_t c = 0; c < 3; ++c) {
            linearRadius[c] = (toLinearMagnitudes[c][0] * scaledTerms[0]
                                  + toLinearMagnitudes[c][1] * scaledTerms[1]
                                  + toLinearMagnitudes[c][2] * scaledTerms[2])
                * radiusGrowth;
        }
        if (linear[0] < -linearRadius[0] || linear[1] < -linearRadius[1]
            || linear[2] < -linearRadius[2]) {
            settle(search, Status::OutOfGamut);
            continue;
        }
        if (!(linear[0] >= linearRadius[0] && linear[1] >= linearRadius[1]
                && linear[2] >= linearRadius[2])) {
            settle(search, Status::Unsure);
            continue;
        }
        // Every channel is non-negative in both searches from here.
        const double fnj = detail::luminanceFromLinearRgb[0] * linear[0]
            + detail::luminanceFromLinearRgb[1] * linear[1]
            + detail::luminanceFromLinearRgb[2] * linear[2];
        const double fnjRadius
            = (detail::luminanceFromLinearRgb[0] * linearRadius[0]
                  + detail::luminanceFromLinearRgb[1] * linearRadius[1]
                  + detail::luminanceFromLinearRgb[2] * linearRadius[2] + 0x1p-48 * fnj)
            * radiusGrowth;
        if (fnj <= -fnjRadius) {
            settle(search, Status::OutOfGamut);
            continue;
        }
        if (!(fnj * largestRelativeRadius > fnjRadius)) {
            settle(search, Status::Unsure);
            continue;
        }
        const double error = fnj - search.y;
        const double errorRadius = (fnjRadius + 0x1p-51 * std::fabs(error)) * radiusGrowth;
        // fl(x) < 0.002 only if x < 0.002, and fl(x) > 0.002 only if x > 0.002.
        const bool converged = std::fabs(error) + errorRadius < 0.002;
        if (!converged && !(std::fabs(error) - errorRadius > 0.002)) {
            settle(search, Status::Unsure);
            continue;
        }
        if (iterations[k] == 4 || converged) {
            if (linear[0] - linearRadius[0] > 100.01 || linear[1] - linearRadius[1] > 100.01
                || linear[2] - linearRadius[2] > 100.01) {
                settle(search, Status::OutOfGamut);
                continue;
            }
            int channels[3] {};
            bool sure = true;
            for (std::size_t c = 0; c < 3; ++c) {
                // Widened by the roundings of linear ± radius.
                const double radius = linearRadius[c] + 0x1p-51 * linear[c];
                sure = sure && linear[c] + radius < 100.01;
                channels[c] = detail::channelOfRange(linear[c] - radius, linear[c] + radius);
                sure = sure && channels[c] >= 0;
            }
            if (!sure) {
                settle(search, Status::Unsure);
                continue;
            }
            if (search.status == Status::Searching) {
                search.status = Status::Found;
                search.found = argbFromRgb(static_cast<std::uint8_t>(channels[0]),
                    static_cast<std::uint8_t>(channels[1]), static_cast<std::uint8_t>(channels[2]));
            }
            continue;
        }
        if (search.status != Status::Searching) {
            continue;
        }
        const double j = search.j;
        const double step = error * j / (2.0 * fnj);
        // (error·j): both radii, their product, the rounding; then ÷ 2fnj, whose ρ is fnj's.
        const double productRadius
            = (std::fabs(error) * search.jRadius + j * errorRadius + errorRadius * search.jRadius
                  + 0x1p-51 * std::fabs(error * j))
            * radiusGrowth;
        const double stepRadius
            = (std::fabs(step) * (fnjRadius / fnj) + productRadius / (2.0 * fnj)) * radiusGrowth
            + 0x1p-51 * std::fabs(step);
        search.j = j - step;
        search.jRadius
            = (search.jRadius + stepRadius + 0x1p-51 * std::fabs(search.j)) * radiusGrowth;
    }
}

Argb finishSearch(const LightnessSearch& search)
{
    if (search.status == LightnessSearch::Status::Found) {
        return search.found;
    }
    const Vector3 limit = detail::gamutLimitAtTone(search.tone, search.y, search.hueRadians);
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

/// The colours of `count` started searches, `starts`, into colors[where[i]]: enclosed, `lanes`
/// side by side, each lane taking the next search as soon as its own ends; then exactly for
/// each that was unsure.
template <std::size_t lanes>
void runSearches(const LightnessSearch* starts, const std::size_t* where, std::size_t count,
    std::span<Argb> colors, const detail::PowTables& tables)
{
    constexpr std::size_t idle = static_cast<std::size_t>(-1);
    std::array<LightnessSearch, lanes> searches {};
    std::array<int, lanes> iterations {};
    std::array<std::size_t, lanes> running {};
    std::size_t next = 0;
    std::size_t busy = 0;
    const auto load = [&](std::size_t k) {
        iterations[k] = 0;
        if (next < count) {
            searches[k] = starts[next];
            running[k] = next++;
            ++busy;
            return;
        }
        // An idle lane repeats the first search, ended, so that it computes on ordinary values.
        searches[k] = starts[0];
        searches[k].status = LightnessSearch::Status::Found;
        running[k] = idle;
    };
    for (std::size_t k = 0; k < lanes; ++k) {
        load(k);
    }
    while (busy > 0) {
        if constexpr (lanes > 1) {
            if (busy == 1 && next == count) {
                // The last search alone: its own lane, with no idle ones beside it.
                std::size_t k = 0;
                while (running[k] == idle) {
                    ++k;
                }
                std::array<LightnessSearch, 1> last { searches[k] };
                std::array<int, 1> iteration { iterations[k] };
                while (last[0].status == LightnessSearch::Status::Searching) {
                    stepEnclosedSearches(last, iteration, tables);
                    ++iteration[0];
                }
                const std::size_t i = running[k];
                colors[where[i]] = last[0].status == LightnessSearch::Status::Unsure
                    ? runExactSearch(starts[i])
                    : finishSearch(last[0]);
                return;
            }
        }
        stepEnclosedSearches(searches, iterations, tables);
        for (std::size_t k = 0; k < lanes; ++k) {
            if (running[k] == idle) {
                continue;
            }
            if (searches[k].status == LightnessSearch::Status::Searching) {
                ++iterations[k];
                continue;
            }
            const std::size_t i = running[k];
            colors[where[i]] = searches[k].status == LightnessSearch::Status::Unsure
                ? runExactSearch(starts[i])
                : finishSearch(searches[k]);
            --busy;
            load(k);
        }
    }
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
    const LightnessSearch search = startSearch(hue, chroma, tone);
    if (search.status != LightnessSearch::Status::Searching) {
        return finishSearch(search); // a grey, found at once
    }
    Argb color = 0;
    const std::size_t where = 0;
    runSearches<1>(&search, &where, 1, std::span(&color, 1), detail::powTables());
    return color;
}

void solveHcts(std::span<const Hct> requests, std::span<Argb> colors)
{
    assert(requests.size() == colors.size() && "solveHcts needs one colour per request");
    const detail::PowTables& tables = detail::powTables();
    // Two searches side by side hide much of each one's latency; more only add arithmetic.
    constexpr std::size_t lanes = 2;
    constexpr std::size_t chunk = 32;
    std::array<LightnessSearch, chunk> starts {};
    std::array<std::size_t, chunk> where {};
    std::size_t count = 0;
    LightnessSearch previous; // p1 == 0: no hue factors yet
    for (std::size_t i = 0; i < requests.size() && i < colors.size(); ++i) {
        const Hct& request = requests[i];
        // A palette's requests come in runs of one hue, whose factors are computed once.
        const LightnessSearch search
            = startSearch(request.hue, request.chroma, request.tone, &previous);
        if (search.p1 != 0.0) {
            previous = search;
        }
        if (search.status != LightnessSearch::Status::Searching) {
            colors[i] = finishSearch(search); // a grey, found at once
            continue;
        }
        starts[count] = search;
        where[count] = i;
        if (++count == chunk) {
            runSearches<lanes>(starts.data(), where.data(), count, colors, tables);
            count = 0;
        }
    }
    if (count > 0) {
        runSearches<lanes>(starts.data(), where.data(), count, colors, tables);
    }
}

} // namespace ui
