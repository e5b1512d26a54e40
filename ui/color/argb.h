// The colour value: 32-bit ARGB, alpha in the top byte.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

/// A colour as 0xAARRGGBB: 0xFF673AB7 is opaque, red 0x67, green 0x3A, blue 0xB7.
using Argb = std::uint32_t;

constexpr std::uint8_t alphaOf(Argb color) { return static_cast<std::uint8_t>(color >> 24); }
constexpr std::uint8_t redOf(Argb color) { return static_cast<std::uint8_t>(color >> 16); }
constexpr std::uint8_t greenOf(Argb color) { return static_cast<std::uint8_t>(color >> 8); }
constexpr std::uint8_t blueOf(Argb color) { return static_cast<std::uint8_t>(color); }

constexpr Argb argbFromRgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return 0xFF000000u | (Argb { red } << 16) | (Argb { green } << 8) | Argb { blue };
}

constexpr Argb argbFromChannels(std::uint8_t alpha, std::uint8_t red, std::uint8_t green,
    std::uint8_t blue)
{
    return (Argb { alpha } << 24) | (Argb { red } << 16) | (Argb { green } << 8) | Argb { blue };
}

/// The colour as "0xAARRGGBB" with upper-case digits, e.g. "0xFF673AB7".
std::string formatArgb(Argb color);

} // namespace ui
