// Line layout (advances, kerning, letter spacing, ellipsis) and drawing through the glyph cache.
#include "ui/text/text_line.h"

#include "ui/format/utf8.h"
#include "ui/paint/canvas.h"
#include "ui/text/font_p.h"
#include "ui/text/glyph_cache_p.h"

#include <cassert>
#include <cmath>

namespace ui {
namespace {

constexpr char32_t ellipsis = 0x2026;
constexpr int noGlyph = -1;
/// The largest font size drawn, in physical pixels: a glyph's mask grows with its square.
constexpr float maxPixelSize = 4096.0f;

/// Marks that attach to the character before them; a cut never separates them from it.
bool isCombiningMark(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489)
        || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF)
        || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

bool isSpace(char32_t c) { return c == U' ' || c == U'\t' || c == 0x00A0; }

/// Pen advances in logical pixels. Every width the layout compares or reports comes from
/// `after`, in the same order of operations, so a width checked against maxWidth is
/// bit-identical to the width of the line that is built.
struct Pen {
    const detail::Font& font;
    double unit; // logical pixels per font unit
    double letterSpacing;

    /// The pen after `glyph` when `next` follows it (noGlyph at the end of the line). Letter
    /// spacing goes after whole characters: not between a letter and its combining marks.
    double after(double pen, int glyph, int next, char32_t nextChar) const
    {
        const int units = font.advance(glyph) + (next == noGlyph ? 0 : font.kerning(glyph, next));
        const double spacing = isCombiningMark(nextChar) ? 0.0 : letterSpacing;
        return pen + units * unit + spacing;
    }

    /// Fills `starts` with each glyph's pen position and returns the line's width.
    double place(const std::u32string& chars, const std::vector<int>& glyphs,
        std::vector<double>& starts) const
    {
        starts.resize(glyphs.size());
        double width = 0.0;
        for (std::size_t i = 0; i < glyphs.size(); ++i) {
            starts[i] = width;
            const bool last = i + 1 == glyphs.size();
            width
                = after(width, glyphs[i], last ? noGlyph : glyphs[i + 1], last ? 0 : chars[i + 1]);
        }
        return width;
    }
};

/// The floor of `value`, or false when it is not finite or too far out to draw.
bool toPixel(double value, long long& out)
{
    constexpr double limit = 1 << 30;
    if (!(value > -limit && value < limit))
        return false;
    out = static_cast<long long>(std::floor(value));
    return true;
}

} // namespace

TextLine TextLine::layout(std::string_view utf8, const TextStyle& style, double maxWidth)
{
    assert(std::isfinite(style.fontSize) && style.fontSize >= 0.0 && "font size must be >= 0");
    assert(std::isfinite(style.lineHeight) && "line height must be finite");
    assert(std::isfinite(style.letterSpacing) && "letter spacing must be finite");
    assert(!std::isnan(maxWidth) && "maxWidth is NaN");

    const detail::Font& font = detail::Font::embedded();
    const Pen pen { font, style.fontSize / font.unitsPerEm(), style.letterSpacing };
    const double ascent = font.ascent() * pen.unit;
    const double descent = font.descent() * pen.unit;

    TextLine line;
    line.m_style = style;
    line.m_baseline = (style.lineHeight - (ascent + descent)) / 2.0 + ascent;

    std::u32string chars = decodeUtf8(utf8);
    std::vector<int> glyphs(chars.size());
    for (std::size_t i = 0; i < chars.size(); ++i)
        glyphs[i] = font.glyphFor(chars[i]);

    // The full line's width, and where each glyph starts.
    std::vector<double> starts;
    double width = pen.place(chars, glyphs, starts);

    if (width > maxWidth) {
        // Keep the longest run of characters that fits with "…" after it, cut where no
        // combining mark follows, without the spaces before the cut. Keeping nothing is
        // always a cut: before the first character there is no letter to part from its mark.
        const int ellipsisGlyph = font.glyphFor(ellipsis);
        std::size_t best = 0;
        bool found = false;
        std::size_t kept = 0; // `count` without its trailing spaces
        for (std::size_t count = 0; count < chars.size(); ++count) {
            if (count > 0 && !isSpace(chars[count - 1]))
                kept = count;
            if (count > 0 && isCombiningMark(chars[count]))
                continue;
            const double ellipsisStart = kept == 0
                ? 0.0
                : pen.after(starts[kept - 1], glyphs[kept - 1], ellipsisGlyph, ellipsis);
            if (pen.after(ellipsisStart, ellipsisGlyph, noGlyph, 0) <= maxWidth) {
                best = kept;
                found = true;
            }
        }
        line.m_ellipsized = true;
        if (!found)
            return line;
        chars.resize(best);
        chars.push_back(ellipsis);
        glyphs.resize(best);
        glyphs.push_back(ellipsisGlyph);
        width = pen.place(chars, glyphs, starts);
        assert(width <= maxWidth && "ellipsized line wider than maxWidth");
    }

    line.m_width = width;
    line.m_glyphs.reserve(glyphs.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i)
        line.m_glyphs.push_back({ glyphs[i], starts[i] });
    line.m_text.reserve(utf8.size() + 3);
    for (const char32_t c : chars)
        appendUtf8(line.m_text, c);
    return line;
}

void TextLine::paint(Canvas& canvas, double left, double top, double scale) const
{
    assert(std::isfinite(scale) && scale > 0.0 && "scale must be positive");
    if (m_glyphs.empty() || alphaOf(m_style.color) == 0)
        return;
    // Checked before the conversion to float, which a size beyond its range must not reach.
    const double physicalSize = m_style.fontSize * scale;
    if (!(physicalSize > 0.0 && physicalSize <= maxPixelSize))
        return;
    const auto pixelSize = static_cast<float>(physicalSize);

    // The baseline snaps to a whole pixel so that flat tops and bottoms (x-height, baseline,
    // cap height) stay crisp; pens keep quarter-pixel positions so spacing stays even.
    long long baseline = 0;
    if (!toPixel((top + m_baseline) * scale + 0.5, baseline))
        return;
    // Glyphs that cannot reach the clip are not rasterised: a line of large glyphs would
    // otherwise cost a big mask for every one of them, seen or not.
    const PixelRect clip = canvas.clip();
    const detail::GlyphBounds reach = detail::Font::embedded().bitmapBounds(pixelSize);
    if (clip.empty() || baseline + reach.bottom <= clip.top || baseline + reach.top >= clip.bottom)
        return;
    detail::GlyphCache& cache = detail::GlyphCache::instance();
    for (const PlacedGlyph& placed : m_glyphs) {
        long long quarters = 0;
        if (!toPixel((left + placed.x) * scale * detail::subpixelSteps + 0.5, quarters))
            continue;
        const long long whole = quarters >= 0
            ? quarters / detail::subpixelSteps
            : -((-quarters + detail::subpixelSteps - 1) / detail::subpixelSteps);
        if (whole + reach.right <= clip.left || whole + reach.left >= clip.right)
            continue;
        const auto subpixel = static_cast<int>(quarters - whole * detail::subpixelSteps);
        const detail::CachedGlyph& glyph = cache.get(placed.glyph, pixelSize, subpixel);
        if (glyph.bitmap.coverage.empty())
            continue;
        canvas.drawMask(glyph.mask(), static_cast<int>(whole + glyph.bitmap.left),
            static_cast<int>(baseline + glyph.bitmap.top), m_style.color);
    }
}

} // namespace ui
