// CAM16 colour appearance of sRGB colours under HCT's viewing conditions.
#pragma once

#include "ui/color/argb.h"

namespace ui {

/// Hue angle (degrees, [0, 360)), chroma and lightness J of a colour under
/// defaultViewingConditions(), as defined for CAM16 (Li et al. 2017).
struct Cam16 {
    double hue;
    double chroma;
    double j;
};

/// The CAM16 appearance of a colour; alpha is ignored. Achromatic colours keep a small chroma
/// (white: hue ≈ 209.49, chroma ≈ 2.87); black is hue 0, chroma 0.
Cam16 cam16FromArgb(Argb color);

} // namespace ui
