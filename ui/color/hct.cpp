// HCT of sRGB colours.
#include "ui/color/hct.h"

#include "ui/color/cam16.h"
#include "ui/color/srgb.h"

namespace ui {

Hct hctFromArgb(Argb color)
{
    const Cam16 appearance = cam16FromArgb(color);
    return { appearance.hue, appearance.chroma, lstarFromArgb(color) };
}

} // namespace ui
