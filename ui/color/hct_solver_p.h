// Private parts of the HCT solver: shared by its two halves, and open to their tests.
#pragma once

#include "ui/color/argb.h"
#include "ui/color/color_constants_p.h"

#include <cmath>
#include <limits>
#include <optional>

namespace ui::detail {

/// Constants derived from the viewing conditions, made once on first use.
struct SolverConstants {
    /// Linear sRGB to cone responses scaled by FL·D/100: the input of the compression.
    Matrix3 scaledDiscountFromLinearRgb;
    Matrix3 linearRgbFromScaledDiscount;
    Matrix3 linearRgbFromScaledDiscountMagnitudes; ///< its entries' absolute values
    double chromaToAlpha; ///< 1 / (1.64 − 0.29^n)^0.73.
    double jExponent; ///< 1 / c / z.
};

/// The solver's constants, made on first use.
const SolverConstants& solverConstants();

/// solveHct by its exact search alone, with std::pow at every step: the colour solveHct must
/// always give, which its faster search falls back to whenever it cannot be sure of it.
Argb solveHctExactly(double hue, double chroma, double tone);

/// Relative luminance Y of linear sRGB: the middle row of xyzFromLinearRgb.
constexpr Vector3 luminanceFromLinearRgb = xyzFromLinearRgb[1];

/// The in-gamut linear sRGB colour (0..100 per channel) of greatest chroma with luminance `y`
/// and CAM16 hue `hueRadians`: a point on the surface of the sRGB cube, found by bisecting
/// between the critical planes.
Vector3 gamutLimit(double y, double hueRadians);

/// gamutLimit(y, hueRadians) where y = yFromLstar(tone): the same point, faster for a whole
/// tone in 0..100, whose polygon's vertices and their hues are made once, on first use.
Vector3 gamutLimitAtTone(double tone, double y, double hueRadians);

/// fmod(angle + 8π, 2π): `angle` brought into [0, 2π).
double sanitizeRadians(double angle);

/// A CAM16 hue as the direction of the opponent vector (a, b). Its angle, atan2(b, a), is
/// computed only where a comparison needs it; a target hue carries its angle as given.
struct HueDirection {
    double a = 0.0;
    double b = 0.0;
    double givenAngle = std::numeric_limits<double>::quiet_NaN();

    double angle() const { return std::isnan(givenAngle) ? std::atan2(b, a) : givenAngle; }
};

/// The CAM16 hue of a linear sRGB colour.
HueDirection hueOf(const Vector3& linear);

/// Whether, going counter-clockwise from `from`, hue `b` comes before hue `c`: by their
/// angles, sanitizeRadians(b − from) < sanitizeRadians(c − from).
bool areInCyclicOrderExactly(
    const HueDirection& from, const HueDirection& b, const HueDirection& c);

/// x^0.42 for x ≥ 0, from fastPow: within a relative fastPowError (2^-44).
double roughPow042(double x);

/// The relative error allowed for roughPow042 in the bounds below: ample over its 2^-44 and
/// pow's own error.
constexpr double roughPowError = 1e-6;

/// A point of the bisection with its CAM16 hue known roughly, from roughPow042, with a bound
/// on the rough hue's angular error. The exact hue, hueOf(point), is computed only when a
/// comparison cannot be decided from the rough one.
class PointHue {
public:
    /// The rough hue of `point`, a linear sRGB colour.
    explicit PointHue(const Vector3& point);

    /// No point yet: a placeholder to assign to.
    PointHue() = default;

    /// A hue known exactly, such as the target.
    explicit PointHue(const HueDirection& exact)
        : m_rough(exact)
        , m_error(0.0)
        , m_exact(exact)
    {
    }

    const HueDirection& rough() const { return m_rough; }
    double error() const { return m_error; }

    /// hueOf(point), computed on first use.
    const HueDirection& exact() const;

private:
    Vector3 m_point {};
    HueDirection m_rough;
    double m_error = 0.0;
    mutable std::optional<HueDirection> m_exact;
};

/// areInCyclicOrderExactly of the exact hues, decided on the rough hues when that is safe.
bool areInCyclicOrder(const PointHue& from, const PointHue& b, const PointHue& c);

} // namespace ui::detail
