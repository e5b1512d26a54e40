// The core palette: the six tonal palettes a colour scheme is made from.
#include "ui/color/core_palette.h"

#include "ui/color/color_constants_p.h"
#include "ui/color/hct.h"

#include <algorithm>

namespace ui {

CorePalette makeCorePalette(Argb seed)
{
    const Hct hct = hctFromArgb(seed);
    return {
        TonalPalette(hct.hue, std::max(hct.chroma, 48.0)),
        TonalPalette(hct.hue, 16.0),
        TonalPalette(detail::sanitizeDegrees(hct.hue + 60.0), 24.0),
        TonalPalette(hct.hue, 4.0),
        TonalPalette(hct.hue, 8.0),
        TonalPalette(25.0, 84.0),
    };
}

} // namespace ui
