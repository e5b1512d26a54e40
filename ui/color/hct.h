// HCT: CAM16 hue and chroma with CIE L* as tone, and the solver from HCT back to sRGB.
#pragma once

#include "ui/color/argb.h"

#include <span>

namespace ui {

/// A colour as CAM16 hue (degrees, [0, 360)) and chroma under defaultViewingConditions(), and
/// tone, its CIE lightness L* (0 black to 100 white).
struct Hct {
    double hue;
    double chroma;
    double tone;
};

/// The HCT of a colour; alpha is ignored.
Hct hctFromArgb(Argb color);

/// The sRGB colour with this hue and chroma at exactly `tone` (CIE L*), or the closest
/// in-gamut colour when that chroma cannot be reached: the colour of greatest chroma with the
/// same hue and tone. Any hue is brought into [0, 360). Chroma below 1e-4, or a tone outside
/// (1e-4, 99.9999), gives the grey of that tone. Never throws; inputs must be finite.
Argb solveHct(double hue, double chroma, double tone);

/// solveHct for each request, into `colors` (of the same size): the same colours as one call
/// per request, faster: neighbouring requests that share a hue, as a palette's do, share its
/// factors, and the searches run side by side.
void solveHcts(std::span<const Hct> requests, std::span<Argb> colors);

} // namespace ui
