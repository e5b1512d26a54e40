// The HCT solver: the sRGB colour of a hue, chroma and tone.
#include "ui/color/hct.h"
#include "ui/color/hct_solver_p.h"
#include "ui/color/srgb.h"
#include "ui/color/viewing_conditions.h"

#include <cassert>
#include <cmath>
#include <cstddef>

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
    enum class Status { Searching, Found, OutOfGamut };

    Status status = Status::Searching;
    Argb found = 0;
    double hueRadians = 0.0;
    double chroma = 0.0;
    double y = 0.0;
    double p1 = 0.0;
    double hueSin = 0.0;
    double hueCos = 0.0;
    double j = 0.0;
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

Argb finishSearch(const LightnessSearch& search)
{
    if (search.status == LightnessSearch::Status::Found) {
        return search.found;
    }
    const Vector3 limit = detail::gamutLimit(search.y, search.hueRadians);
    return argbFromLinearRgb(limit[0], limit[1], limit[2]);
}

} // namespace

Argb solveHct(double hue, double chroma, double tone)
{
    LightnessSearch search = startSearch(hue, chroma, tone);
    for (int iteration = 0; search.status == LightnessSearch::Status::Searching; ++iteration) {
        stepSearch(search, iteration);
    }
    return finishSearch(search);
}

void solveHcts(std::span<const Hct> requests, std::span<Argb> colors)
{
    assert(requests.size() == colors.size() && "solveHcts needs one colour per request");
    LightnessSearch previous; // p1 == 0: no hue factors yet
    for (std::size_t i = 0; i < requests.size() && i < colors.size(); ++i) {
        const Hct& request = requests[i];
        // A palette's requests come in runs of one hue, whose factors are computed once.
        LightnessSearch search = startSearch(request.hue, request.chroma, request.tone, &previous);
        if (search.p1 != 0.0) {
            previous = search;
        }
        for (int iteration = 0; search.status == LightnessSearch::Status::Searching; ++iteration) {
            stepSearch(search, iteration);
        }
        colors[i] = finishSearch(search);
    }
}

} // namespace ui
