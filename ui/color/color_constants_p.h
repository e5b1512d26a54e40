// Matrices shared by the colour conversions: sRGB, CIE XYZ and the CAM16 cone space.
#pragma once

#include <array>

namespace ui::detail {

using Vector3 = std::array<double, 3>;
using Matrix3 = std::array<Vector3, 3>;

/// Linear sRGB (0..100) to CIE XYZ under D65.
constexpr Matrix3 xyzFromLinearRgb { {
    { 0.41233895, 0.35762064, 0.18051042 },
    { 0.2126, 0.7152, 0.0722 },
    { 0.01932141, 0.11916382, 0.95034478 },
} };

/// CIE XYZ to linear sRGB (0..100): the exact inverse, not the four-digit matrix.
constexpr Matrix3 linearRgbFromXyz { {
    { 3.2413774792388685, -1.5376652402851851, -0.49885366846268053 },
    { -0.9691452513005321, 1.8758853451067872, 0.04156585616912061 },
    { 0.05562093689691305, -0.20395524564742123, 1.0571799111220335 },
} };

/// CIE XYZ to the CAM16 cone responses (Li et al. 2017).
constexpr Matrix3 coneFromXyz { {
    { 0.401288, 0.650173, -0.051461 },
    { -0.250268, 1.204414, 0.045854 },
    { -0.002079, 0.048952, 0.953127 },
} };

constexpr Vector3 multiply(const Matrix3& m, const Vector3& v)
{
    return {
        m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
        m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
        m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2],
    };
}

constexpr Matrix3 multiply(const Matrix3& a, const Matrix3& b)
{
    Matrix3 result {};
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            result[row][column]
                = a[row][0] * b[0][column] + a[row][1] * b[1][column] + a[row][2] * b[2][column];
        }
    }
    return result;
}

/// The inverse of a non-singular matrix, by cofactors.
constexpr Matrix3 inverse(const Matrix3& m)
{
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double determinant = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    return { {
        { c00 / determinant, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / determinant,
            (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / determinant },
        { c01 / determinant, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / determinant,
            (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / determinant },
        { c02 / determinant, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / determinant,
            (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / determinant },
    } };
}

/// -1, 0 or 1.
constexpr double signOf(double value)
{
    if (value < 0.0) {
        return -1.0;
    }
    return value > 0.0 ? 1.0 : 0.0;
}

constexpr double pi = 3.141592653589793;

/// `degrees` brought into [0, 360).
double sanitizeDegrees(double degrees);

/// The linear value (0..100) of an sRGB value in 0..1, unrounded.
double linearizeNormalized(double normalized);

/// The linear values (0..100) at which an 8-bit channel changes: linearizeNormalized((k + 0.5) /
/// 255) for k = 0..254, ascending. Made on first use.
const std::array<double, 255>& criticalPlanes();

/// The number of critical planes at or below `linear`, found without pow; −1 when `linear` is
/// within a relative 1e-9 of a plane (where the transfer formula must decide), outside
/// [2^-7, 2^7), or NaN.
int countPlanesAtOrBelow(double linear);

/// The 8-bit channel that delinearizeChannel gives every linear value in [low, high], or −1 when
/// they might not all give the same one (a critical plane lies in or next to the range, or the
/// range is not within [0, 2^7)).
int channelOfRange(double low, double high);

} // namespace ui::detail
