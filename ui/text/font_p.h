// The embedded font: glyph lookup, advances, kerning, metrics and rasterising.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace ui::detail {

/// A glyph's coverage at one pixel size and horizontal offset, placed relative to the pen:
/// its top-left pixel is `left` pixels right of the pen and `top` pixels below the baseline
/// (negative: above).
struct GlyphBitmap {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
};

/// Where any glyph's bitmap can lie at one pixel size, relative to the pen and the baseline
/// as in GlyphBitmap, whatever its horizontal offset: right and bottom exclusive.
struct GlyphBounds {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

/// The parsed embedded font. Immutable once made, so any thread may read it.
class Font {
public:
    /// The process-wide font, parsed on first use. Throws std::runtime_error if the embedded
    /// bytes are not a font (a broken build).
    static const Font& embedded();

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    /// The glyph for a code point, or 0 (the missing-glyph box) when the font lacks it.
    int glyphFor(char32_t codePoint) const;
    /// In font units, like everything below but the bitmap.
    int advance(int glyph) const;
    /// The kerning adjustment between two adjacent glyphs (kern table or GPOS pairs).
    int kerning(int left, int right) const;
    int unitsPerEm() const { return m_unitsPerEm; }
    int ascent() const { return m_ascent; }
    int descent() const { return m_descent; }
    int capHeight() const { return m_capHeight; }
    int xHeight() const { return m_xHeight; }

    /// The glyph's anti-aliased coverage at `pixelSize` pixels per em, shifted right by
    /// `shiftX` (0 <= shiftX < 1) pixels; the baseline falls on a pixel boundary.
    GlyphBitmap rasterize(int glyph, float pixelSize, float shiftX) const;
    /// A box that holds the bitmap rasterize() makes for every glyph at `pixelSize` and any
    /// shift (from the font's bounding box); costs no rasterising. For 0 < pixelSize <= 4096.
    GlyphBounds bitmapBounds(float pixelSize) const;
    /// How many glyphs the font has (glyph numbers run from 0 to this, exclusive).
    int glyphCount() const;

private:
    Font();

    struct Parsed;
    std::unique_ptr<Parsed> m_parsed;
    int m_unitsPerEm = 0;
    int m_ascent = 0;
    int m_descent = 0;
    int m_capHeight = 0;
    int m_xHeight = 0;
};

} // namespace ui::detail
