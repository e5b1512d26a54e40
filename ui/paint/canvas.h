// Drawing into a surface: pixel-aligned fills, coverage masks and clipping, in physical pixels.
#pragma once

#include "ui/color/argb.h"

#include <cstdint>
#include <vector>

namespace ui {

class Surface;

/// A rectangle of whole physical pixels, right and bottom exclusive.
struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool empty() const { return right <= left || bottom <= top; }
    PixelRect intersected(const PixelRect& other) const;
    bool operator==(const PixelRect&) const = default;
};

/// An 8-bit coverage mask (0 = none, 255 = full), rows top-down; it does not own its pixels.
struct CoverageMask {
    int width = 0;
    int height = 0;
    int stride = 0;
    const std::uint8_t* data = nullptr;
};

/// Draws into a surface it does not own. Everything is clipped to the surface and to the
/// innermost clip pushed. Opaque colours are written exactly; translucent ones and partial
/// coverage blend source-over in sRGB space, so full coverage of an opaque colour gives
/// exactly that colour. Pixels hold straight (not premultiplied) alpha: over an opaque pixel
/// the blend is the plain mix by the source's weight and the pixel stays opaque; over a
/// translucent one each colour counts by how much of it shows.
class Canvas {
public:
    explicit Canvas(Surface& surface);

    Surface& surface() { return m_surface; }
    /// The innermost clip: the whole surface when none is pushed, possibly empty.
    PixelRect clip() const;

    /// Narrows the clip to its intersection with `rect` until the matching popClip().
    void pushClip(const PixelRect& rect);
    /// Restores the clip before the last pushClip(); asserts that there is one.
    void popClip();

    /// Sets every pixel inside the clip to `color` exactly, alpha included (no blending).
    void clear(Argb color);
    /// Fills the pixels of `rect` inside the clip: an opaque colour is written, a translucent
    /// one blends over them, a transparent one changes nothing.
    void fillRect(const PixelRect& rect, Argb color);
    /// Draws `color` through `mask` with its top-left pixel at (x, y).
    void drawMask(const CoverageMask& mask, int x, int y, Argb color);

private:
    Surface& m_surface;
    std::vector<PixelRect> m_clips;
};

} // namespace ui
