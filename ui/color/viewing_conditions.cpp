// The CAM16 viewing conditions that HCT is defined under.
#include "ui/color/viewing_conditions.h"

#include "ui/color/color_constants_p.h"
#include "ui/color/srgb.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// Written out rather than std::lerp, whose rounding differs between standard libraries.
constexpr double lerp(double start, double stop, double amount)
{
    return (1.0 - amount) * start + amount * stop;
}

// Derives the CAM16 parameters from a white point in XYZ, the adapting luminance La, the
// background's L* and a surround value, where 2 gives f = 1.0, the average surround.
ViewingConditions makeViewingConditions(const detail::Vector3& whitePoint, double adaptingLuminance,
    double backgroundLstar, double surround)
{
    // Parameter derivation as defined for CAM16 (Li et al. 2017), the same as CIECAM02's.
    const detail::Vector3 white = detail::multiply(detail::coneFromXyz, whitePoint);
    const double f = 0.8 + surround / 10.0;
    // Piecewise between f = 0.8, 0.9 and 1.0: with f = 1.0, (f − 0.9)·10 is 1 and c is 0.69.
    const double c
        = f >= 0.9 ? lerp(0.59, 0.69, (f - 0.9) * 10.0) : lerp(0.525, 0.59, (f - 0.8) * 10.0);
    // The degree of adaptation D; as La grows the exponential term shrinks, so D approaches f, and
    // the clamp keeps it in [0, 1].
    const double d = std::clamp(
        f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);

    ViewingConditions conditions {};
    conditions.adaptingLuminance = adaptingLuminance;
    conditions.c = c;
    conditions.nc = f;
    for (int i = 0; i < 3; ++i) {
        // D = 0 makes each factor 1, leaving the cones unadapted.
        conditions.rgbD[i] = d * (100.0 / white[i]) + 1.0 - d;
    }
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4f = 1.0 - k4;
    conditions.fl = k4 * adaptingLuminance + 0.1 * k4f * k4f * std::cbrt(5.0 * adaptingLuminance);
    // For the default white, whose Y is 100, background L* 50 gives n ≈ 0.184.
    conditions.backgroundYToWhiteY = yFromLstar(backgroundLstar) / whitePoint[1];
    conditions.z = 1.48 + std::sqrt(conditions.backgroundYToWhiteY);
    conditions.nbb = 0.725 / std::pow(conditions.backgroundYToWhiteY, 0.2);
    conditions.ncb = conditions.nbb;

    detail::Vector3 adapted {};
    for (int i = 0; i < 3; ++i) {
        // Uses fl and rgbD, so it must follow their assignment.
        const double factor = std::pow(conditions.fl * conditions.rgbD[i] * white[i] / 100.0, 0.42);
        adapted[i] = 400.0 * factor / (factor + 27.13);
    }
    conditions.aw = (2.0 * adapted[0] + adapted[1] + 0.05 * adapted[2]) * conditions.nbb;
    return conditions;
}

} // namespace

const ViewingConditions& defaultViewingConditions()
{
    // A function-local static is initialised once, even under concurrent first calls.
    static const ViewingConditions conditions = makeViewingConditions(
        { 95.047, 100.0, 108.883 }, 200.0 / detail::pi * yFromLstar(50.0) / 100.0, 50.0, 2.0);
    return conditions;
}

} // namespace ui
