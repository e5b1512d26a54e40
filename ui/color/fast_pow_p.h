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

/// A bound on the relative error of fastPow: |fastPow(x, e) − x^e| ≤ fastPowError · x^e for
/// x ≥ 0 and 0 < e ≤ 2.5.
constexpr double fastPowError = 0x1p-44;

/// x^e for x ≥ 0 and 0 < e ≤ 2.5, within fastPowError; std::pow outside [2^-64, 2^64] or for
/// NaN, so zero gives zero. About twice as fast as std::pow.
///
/// ln x = k·ln 2 + ln c + ln(1 + r) with 2^k the binade, c the centre of x's mantissa slice and
/// r = m/c − 1, |r| ≤ 2^-8; then x^e = 2^(n/128) · e^(f·ln 2) with e·log2 x = n/128 + f,
/// |f| ≤ 2^-8. The error, worst case: log2 x, below 65 in size, is summed with two roundings
/// of at most 2^-47 each; the degree-5 series for ln(1 + r) is off by |r|^6/6 < 1e-15, and the
/// rest (r's own rounding, the log2 table) adds under 4e-16. Times e ≤ 2.5, plus the product's
/// rounding (2^-46), y is known to 5.3e-14, so 2^y to a relative 3.7e-14. The degree-4 series
/// for e^z is off by |z|^5/120 < 1.3e-15, and the exp2 table and the last roundings add under
/// 1e-15. In all under 4e-14 < 2^-44.
inline double fastPow(double x, double exponent, const PowTables& tables)
{
    if (!(x >= 0x1p-64 && x <= 0x1p64)) {
        return std::pow(x, exponent); // zero, extreme or NaN
    }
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
    const double log2X
        = (binade + tables.log2Centre[slice]) + log1pR * 1.4426950408889634; // 1 / ln 2
    const double y = exponent * log2X;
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

} // namespace ui::detail
