// sRGB transfer functions and CIE lightness (L*), the tone axis of HCT.
#pragma once

#include "ui/color/argb.h"

#include <cstdint>

namespace ui {

/// The linear value (0..100) of an 8-bit sRGB channel.
double linearizeChannel(std::uint8_t channel);

/// The 8-bit sRGB channel of a linear value (0..100), rounded half away from zero; values outside
/// 0..100 give 0 or 255.
std::uint8_t delinearizeChannel(double linear);

/// Relative luminance Y (0..100) of CIE lightness L* (0..100).
double yFromLstar(double lstar);

/// CIE lightness L* (0..100) of relative luminance Y (0..100).
double lstarFromY(double y);

/// CIE lightness L* of a colour; alpha is ignored.
double lstarFromArgb(Argb color);

/// The opaque colour of linear sRGB channels (0..100 each), each clamped to 0..255 when stored.
Argb argbFromLinearRgb(double red, double green, double blue);

/// The opaque grey of lightness `lstar`.
Argb argbFromLstar(double lstar);

} // namespace ui
