// The tables of the solver's fast pow.
#include "ui/color/fast_pow_p.h"

#include <cstddef>

namespace ui::detail {

const PowTables& powTables()
{
    static const PowTables tables = [] {
        PowTables values {};
        for (std::size_t i = 0; i < PowTables::slices; ++i) {
            const double centre = 1.0 + (static_cast<double>(i) + 0.5) / PowTables::slices;
            values.reciprocal[i] = 1.0 / centre;
            // Of the rounded reciprocal, so that ln m = ln(m·reciprocal) − ln(reciprocal)
            // holds with no error from its rounding.
            values.log2Centre[i] = -std::log2(values.reciprocal[i]);
            values.exp2Fraction[i] = std::exp2(static_cast<double>(i) / PowTables::slices);
        }
        return values;
    }();
    return tables;
}

} // namespace ui::detail
