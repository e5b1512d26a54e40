// The Material Design 3 type scale the page uses, in the embedded Roboto.
#pragma once

#include "ui/text/text_style.h"

namespace ui {

/// The type roles of the page's components; sizes and line heights in logical pixels,
/// tracking as letter spacing.
struct TypeScale {
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle bodyLarge;
    TextStyle bodyMedium;

    /// Material Design 3's scale (22/28, 16/24 + 0.15, 16/24 + 0.5, 14/20 + 0.25), all in `color`.
    static TypeScale material3(Argb color);

    /// The scale for text `factor` times as large as usual (the desktop's text size): every
    /// role's size, line height and letter spacing multiplied by it, colours kept.
    TypeScale scaled(double factor) const;

    bool operator==(const TypeScale&) const = default;
};

} // namespace ui
