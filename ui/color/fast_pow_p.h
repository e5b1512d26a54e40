// A fast x^e for the solver's fixed exponents, with a proven bound on its error.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace ui::detail {

/// The tables of fastPow: for each of 128 slices of the mantissa [1, 2), the reciprocal of the
/// slice's centre and that reciprocal's −log2; and 2^(k/128) for k = 0..127.
struct PowTables {
    static constexpr int sliceBits = 7;
    static constexpr int slices = 1 << sliceBits;
    std::array<double, slices> reciprocal;
    std::array<double, slices> log2Centre;
    std::array<double, slices> exp2Fraction;
};

/// The tables, made on first use.
const PowTables& powTables();

/// A bound on the absolute error of fastLog2 in [2^-64, 2^64].
constexpr double fastLog2Error = 0x1p-46;

/// A bound on the relative error of fastExp2 for |y| < 256.
constexpr double fastExp2Error = 0x1p-48;

/// A bound on the relative error of fastPow: |fastPow(x, e) − x^e| ≤ fastPowError · x^e for
/// x ≥ 0 and 0 < e ≤ 2.5.
constexpr double fastPowError = 0x1p-44;

/// Whether fastLog2 takes x: x in [2^-64, 2^64], not NaN.
constexpr bool isFastLog2Argument(double x) { return x >= 0x1p-64 && x <= 0x1p64; }

/// log2 x for x in [2^-64, 2^64], within fastLog2Error. ln x = k·ln 2 + ln c + ln(1 + r) with
/// 2^k the binade, c the centre of x's mantissa slice and r = m/c − 1, |r| ≤ 2^-8. The error:
/// the sum, below 65 in size, rounds by at most 2^-47 at the end (its small parts are added
/// first, rounding by 2^-53); the degree-5 series for ln(1 + r) is off by |r|^6/6 < 1e-15
/// (1.5e-15 in log2), and r's own rounding and the table add 2.5e-16. In all under 9e-15.
inline double fastLog2(double x, const PowTables& tables)
{
    const auto bits = std::bit_cast<std::uint64_t>(x);
    const int binade = static_cast<int>(bits >> 52) - 1023;
    const auto slice = static_cast<std::size_t>(
        (bits >> (52 - PowTables::sliceBits)) & static_cast<std::uint64_t>(PowTables::slices - 1));
    const double mantissa
        = std::bit_cast<double>((bits & 0x000FFFFFFFFFFFFFu) | 0x3FF0000000000000u);
    // m/c lies in [0.996, 1.004], so subtracting 1 is exact (Sterbenz).
    const double r = mantissa * tables.reciprocal[slice] - 1.0;
    const double r2 = r * r;
    const double log1pR = r - r2 * (0.5 - r * (1.0 / 3.0)) + r2 * r2 * (-0.25 + r * 0.2);
    return binade + (tables.log2Centre[slice] + log1pR * 1.4426950408889634); // 1 / ln 2
}

/// 2^y for |y| < 256, within fastExp2Error: 2^(n/128) · e^(f·ln 2) with y = n/128 + f,
/// |f| ≤ 2^-8. The degree-4 series for e^z is off by |z|^5/120 < 1.3e-15; the table (libm
/// exp2, within an ulp or two) and the four roundings add under 1e-15.
inline double fastExp2(double y, const PowTables& tables)
{
    // Adding 1.5·2^45 rounds y to a multiple of 2^-7, whose numerator (in 2^-7) is then the
    // low bits of the sum's mantissa; y − yRounded is exact.
    constexpr double shift = 0x1.8p45;
    const double shifted = y + shift;
    const double yRounded = shifted - shift;
    const double z = (y - yRounded) * 0.6931471805599453; // ln 2
    const auto steps = static_cast<std::int64_t>(std::bit_cast<std::uint64_t>(shifted) << 13) >> 13;
    const auto fraction = static_cast<std::size_t>(steps & (PowTables::slices - 1));
    const auto whole = static_cast<std::uint64_t>((steps >> PowTables::sliceBits) + 1023);
    const double z2 = z * z;
    const double expZ = 1.0 + z + z2 * (0.5 + z * (1.0 / 6.0)) + z2 * z2 * (1.0 / 24.0);
    return expZ * tables.exp2Fraction[fraction] * std::bit_cast<double>(whole << 52);
}

/// x^e for x ≥ 0 and 0 < e ≤ 2.5, within fastPowError; std::pow outside [2^-64, 2^64] or for
/// NaN, so zero gives zero. About twice as fast as std::pow. The error: e times fastLog2's,
/// plus the product's rounding (2^-46, |y| < 256), puts y within 3.5·2^-46, so 2^y within a
/// relative 3.4e-14; with fastExp2's, under 4e-14 < 2^-44.
inline double fastPow(double x, double exponent, const PowTables& tables)
{
    if (!isFastLog2Argument(x)) {
        return std::pow(x, exponent); // zero, extreme or NaN
    }
    return fastExp2(exponent * fastLog2(x, tables), tables);
}

} // namespace ui::detail
