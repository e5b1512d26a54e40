// How a run of text looks: size, line height, letter spacing and colour.
#pragma once

#include "ui/color/argb.h"

namespace ui {

/// A text style in logical pixels. The typeface is the embedded Roboto Regular.
struct TextStyle {
    double fontSize = 14.0;
    /// The height of the line box; the glyphs sit in it with equal leading above and below.
    double lineHeight = 20.0;
    /// Added after every character (a letter with its combining marks counts as one).
    double letterSpacing = 0.0;
    Argb color = 0xFF000000u;

    bool operator==(const TextStyle&) const = default;
};

} // namespace ui
