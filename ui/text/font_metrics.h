// Vertical metrics of the embedded font.
#pragma once

namespace ui {

/// Vertical metrics of the embedded Roboto Regular at a font size, in the size's units
/// (logical pixels for a logical size). Ascent and descent are the font's horizontal-header
/// values (both positive: above and below the baseline); cap and x-height are the heights of
/// flat-topped capitals and lowercase letters such as "H" and "x".
struct FontMetrics {
    double ascent = 0.0;
    double descent = 0.0;
    double capHeight = 0.0;
    double xHeight = 0.0;
};

FontMetrics fontMetrics(double fontSize);

} // namespace ui
