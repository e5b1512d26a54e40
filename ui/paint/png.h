// PNG encoding and decoding of surfaces, for snapshots and pixel tests.
#pragma once

#include "ui/paint/surface.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace ui {

/// An 8-bit RGBA PNG of the surface. Throws std::runtime_error saying why if encoding fails:
/// an empty or too large surface, or memory running out while compressing.
std::vector<std::uint8_t> encodePng(const Surface& surface);
/// The surface a PNG holds (any colour type; converted to RGBA). Throws std::runtime_error
/// saying why when the bytes are not a PNG.
Surface decodePng(std::span<const std::uint8_t> bytes);

/// Throws std::runtime_error naming the path when the file cannot be written or read.
void writePngFile(const Surface& surface, const std::string& path);
Surface readPngFile(const std::string& path);

} // namespace ui
