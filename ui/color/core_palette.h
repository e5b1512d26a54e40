// The core palette: the six tonal palettes a colour scheme is made from.
#pragma once

#include "ui/color/argb.h"
#include "ui/color/tonal_palette.h"

namespace ui {

/// The six tonal palettes that a colour scheme's roles are taken from.
struct CorePalette {
    TonalPalette primary;
    TonalPalette secondary;
    TonalPalette tertiary;
    TonalPalette neutral;
    TonalPalette neutralVariant;
    TonalPalette error;
};

/// The core palette of a seed colour (alpha ignored), with the seed's HCT hue h and chroma c:
/// primary (h, max(c, 48)), secondary (h, 16), tertiary (h + 60 in [0, 360), 24), neutral (h, 4),
/// neutral variant (h, 8) and error (25, 84), the same for every seed.
CorePalette makeCorePalette(Argb seed);

} // namespace ui
