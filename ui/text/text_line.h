// A single line of text laid out at a style, measured and drawn at any scale.
#pragma once

#include "ui/text/text_style.h"

#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class Canvas;

/// A glyph of the embedded font and its pen position along the line, in logical pixels.
struct PlacedGlyph {
    int glyph = 0;
    double x = 0.0;
};

/// One line of text in logical pixels. Layout applies advances, kerning and letter spacing;
/// bytes that are not valid UTF-8 become U+FFFD, and characters the font lacks draw its
/// missing-glyph box.
class TextLine {
public:
    /// When the text is wider than `maxWidth` it is cut at a character and ends in "…" so that
    /// the whole fits; if not even "…" fits, the line is empty. Spaces before the cut are
    /// dropped, and a cut never separates a combining mark from its character.
    static TextLine layout(std::string_view utf8, const TextStyle& style,
        double maxWidth = std::numeric_limits<double>::infinity());

    const TextStyle& style() const { return m_style; }
    /// The text as laid out (with the ellipsis if one was added), always valid UTF-8: invalid
    /// input bytes appear as U+FFFD.
    const std::string& text() const { return m_text; }
    /// One glyph per character, in order.
    const std::vector<PlacedGlyph>& glyphs() const { return m_glyphs; }
    /// True when the text was cut to fit maxWidth: it then ends in "…", or is empty when not
    /// even "…" fits.
    bool ellipsized() const { return m_ellipsized; }

    /// The advance width of the whole line.
    double width() const { return m_width; }
    /// The line box's height: the style's line height.
    double height() const { return m_style.lineHeight; }
    /// From the top of the line box to the baseline.
    double baseline() const { return m_baseline; }

    /// Draws the line in its style's colour with the line box's top-left at (left, top), both
    /// logical, onto a canvas of physical pixels at `scale`. Glyphs are rasterised at the
    /// physical size (font size × scale), never scaled bitmaps. The baseline is rounded to a
    /// whole physical pixel and each glyph's pen to a quarter pixel, so the same line, place
    /// and scale always give the same pixels. Text whose physical size (font size × scale)
    /// is above 4096 px, or not positive, draws nothing (a glyph's mask grows with the
    /// square of the size); its line still measures as usual. Only glyphs that can reach the
    /// canvas's clip are rasterised.
    void paint(Canvas& canvas, double left, double top, double scale) const;

private:
    TextStyle m_style;
    std::string m_text;
    std::vector<PlacedGlyph> m_glyphs;
    bool m_ellipsized = false;
    double m_width = 0.0;
    double m_baseline = 0.0;
};

} // namespace ui
