// Text lines: where their ink lands, the baseline, ellipsis, kerning, spacing and odd input.
#include "tests/support/pixel_compare.h"
#include "ui/paint/canvas.h"
#include "ui/paint/surface.h"
#include "ui/text/font_metrics.h"
#include "ui/text/glyph_cache.h"
#include "ui/text/text_line.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// The surface and text colours differ in their green channel, which rowInk divides by. Surface
// green is 0xFB (251), text green is 0x1B (27), so their difference is 224. surfaceColor is also
// the background that inkBounds looks past.
constexpr ui::Argb surfaceColor = 0xFFFFFBFFu;
constexpr ui::Argb textColor = 0xFF1D1B1Eu;
// The positional fields are font size, line height, letter spacing and colour, in that order. The
// hostile-input test builds a style from size, 1.25 × size and size / 50 in the same order.
constexpr ui::TextStyle titleStyle { 22.0, 28.0, 0.0, textColor };
constexpr ui::TextStyle bodyStyle { 14.0, 20.0, 0.25, textColor };
// Fractional scales such as 1.25 and 1.5 put logical coordinates between pixel edges, so rounding
// of positions and sizes gets exercised.
constexpr double scales[] = { 1.0, 1.25, 1.5, 2.0, 3.0 };

// Several tests share this text: for ink bounds, ellipsis, glyph coverage and cache/shift pixels.
const std::string title = "Шинэ хувилбар суулгагч";
const std::string versionLine = "i am version 2";

/// The smallest rectangle holding every pixel that is not `background` (empty if none).
ui::PixelRect inkBounds(const ui::Surface& surface, ui::Argb background = surfaceColor)
{
    // The rectangle starts inverted: left and top at the far edge, right and bottom at zero. The
    // first ink pixel therefore sets all four sides. For example, one ink pixel at (5, 3) gives
    // {5, 3, 6, 4}, since right and bottom are exclusive.
    ui::PixelRect bounds { surface.width(), surface.height(), 0, 0 };
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            if (surface.pixel(x, y) == background)
                continue;
            bounds.left = std::min(bounds.left, x);
            bounds.top = std::min(bounds.top, y);
            bounds.right = std::max(bounds.right, x + 1);
            bounds.bottom = std::max(bounds.bottom, y + 1);
        }
    }
    // With no ink the rectangle stays inverted and reports empty. It is then returned as the
    // default rectangle, so callers can test empty() alone.
    return bounds.empty() ? ui::PixelRect {} : bounds;
}

/// The line drawn at (left, top) logical on a surface big enough for it and a margin.
ui::Surface paintLine(const ui::TextLine& line, double left, double top, double scale)
{
    // An 8-unit logical margin is added beyond the line's right and bottom, then scaled and
    // rounded up. For example, left 16.3, width 100 and scale 1.5 give ceil(124.3 × 1.5) =
    // ceil(186.45) = 187 pixels.
    const int width = static_cast<int>(std::ceil((left + line.width() + 8.0) * scale));
    const int height = static_cast<int>(std::ceil((top + line.height() + 8.0) * scale));
    ui::Surface surface(width, height, surfaceColor);
    ui::Canvas canvas(surface);
    line.paint(canvas, left, top, scale);
    return surface;
}

/// How dark the darkest pixel of a row is, from 0 (surface colour) to 255 (text colour).
int rowInk(const ui::Surface& surface, int y)
{
    // Darkness is a linear map of green from surface (0) to text (255), using integer division. A
    // pixel with green 139 gives (251 − 139) × 255 / 224 = 127, just under the half-covered
    // threshold of 128 used below.
    int darkest = 0;
    for (int x = 0; x < surface.width(); ++x) {
        const int g = ui::greenOf(surface.pixel(x, y));
        darkest = std::max(darkest,
            (ui::greenOf(surfaceColor) - g) * 255
                / (ui::greenOf(surfaceColor) - ui::greenOf(textColor)));
    }
    return darkest;
}

// std::to_string prints six decimals, e.g. "scale 1.250000". The string appears in traces and in
// golden comparison names.
std::string sizeName(double scale) { return "scale " + std::to_string(scale); }

} // namespace

TEST(TextLine, InkStaysInsideTheLineBoxAtEveryScale)
{
    // Three texts: the title, the version line, and one mixing Cyrillic capitals with descenders
    // and Latin letters that reach both above and below.
    const struct {
        std::string text;
        ui::TextStyle style;
    } lines[] = {
        { title, titleStyle },
        { versionLine, bodyStyle },
        { "Жёлтый щит: gjpqy (Ag) ЙЁ", bodyStyle },
    };
    for (const auto& l : lines) {
        const ui::TextLine line = ui::TextLine::layout(l.text, l.style);
        for (const double scale : scales) {
            SCOPED_TRACE(l.text + ", " + sizeName(scale));
            // A fractional origin makes the box edges fall inside pixels. The lower bounds
            // therefore use floor and the upper bounds ceil, allowing partial coverage of the
            // pixel an edge crosses.
            const double left = 16.3;
            const double top = 5.7;
            const ui::PixelRect ink = inkBounds(paintLine(line, left, top, scale));
            ASSERT_FALSE(ink.empty());
            EXPECT_GE(ink.left, std::floor(left * scale));
            EXPECT_LE(ink.right, std::ceil((left + line.width()) * scale));
            EXPECT_GE(ink.top, std::floor(top * scale));
            EXPECT_LE(ink.bottom, std::ceil((top + line.height()) * scale));
            // And the ink really spans the line, not just a corner of it.
            EXPECT_GE(ink.width(), 0.9 * line.width() * scale);
        }
    }
}

// Checks that the baseline sits midway in the line's leading and that a flat-bottomed capital
// lands exactly on it.
TEST(TextLine, BaselineSitsWithEqualLeadingAndCapitalsStandOnIt)
{
    for (const ui::TextStyle& style : { titleStyle, bodyStyle }) {
        const ui::FontMetrics metrics = ui::fontMetrics(style.fontSize);
        const ui::TextLine line = ui::TextLine::layout("H", style);
        // Both sides are the leading: above the ascent, and below the descent, with descent
        // measured downward. Say lineHeight is 20, ascent 15 and descent 3: baseline 16 leaves 1
        // unit on each side.
        EXPECT_DOUBLE_EQ(
            line.baseline() - metrics.ascent, style.lineHeight - line.baseline() - metrics.descent)
            << "leading above the ascent equals leading below the descent";
        EXPECT_EQ(line.height(), style.lineHeight);

        for (const double scale : scales) {
            SCOPED_TRACE(std::to_string(style.fontSize) + " px, " + sizeName(scale));
            const double top = 3.3;
            const ui::Surface surface = paintLine(line, 2.0, top, scale);
            const ui::PixelRect ink = inkBounds(surface);
            ASSERT_FALSE(ink.empty());
            // The baseline in physical pixels is rounded to the nearest row edge. ink.bottom is
            // exclusive, so the last ink row is baselineRow − 1.
            const auto baselineRow = static_cast<int>(std::lround((top + line.baseline()) * scale));
            EXPECT_EQ(ink.bottom, baselineRow) << "the flat bottom of H ends on the baseline";
            // Its top: the first row at least half covered, within a pixel of cap height.
            int capRow = ink.top;
            // Rows above cap height may carry only a light anti-aliased fringe. The scan moves
            // down from the first ink row until a row is at least half dark (128 of 255).
            while (capRow < ink.bottom && rowInk(surface, capRow) < 128)
                ++capRow;
            EXPECT_NEAR(capRow, baselineRow - metrics.capHeight * scale, 1.0)
                << "the top of H is at cap height";
            // The baseline is a pixel edge, so the bottom row of the stems is as dark as their
            // middle: no lighter row smeared below or above it.
            EXPECT_NEAR(rowInk(surface, ink.bottom - 1),
                rowInk(surface, ink.top + ink.height() * 3 / 4), 2);
        }
    }
}

// Checks that ink blends only between the two colours, that alpha stays opaque, and that solid
// stems reach exactly textColor.
TEST(TextLine, FullyCoveredPixelsHaveExactlyTheTextColourAndNoneGoBeyondIt)
{
    for (const double scale : scales) {
        SCOPED_TRACE(sizeName(scale));
        const ui::TextLine line = ui::TextLine::layout(versionLine + " Hill", bodyStyle);
        const ui::Surface surface = paintLine(line, 1.0, 1.0, scale);
        int solid = 0;
        for (int y = 0; y < surface.height(); ++y) {
            for (int x = 0; x < surface.width(); ++x) {
                const ui::Argb p = surface.pixel(x, y);
                // Only pixels exactly equal to textColor count as fully covered.
                solid += p == textColor;
                // Every pixel lies between the surface and the text colour, channel by channel.
                for (const int shift : { 0, 8, 16 }) {
                    const auto channel = [shift](ui::Argb c) { return (c >> shift) & 0xFFu; };
                    ASSERT_LE(channel(p), std::max(channel(surfaceColor), channel(textColor)));
                    ASSERT_GE(channel(p), std::min(channel(surfaceColor), channel(textColor)));
                }
                ASSERT_EQ(ui::alphaOf(p), 0xFF);
            }
        }
        // The bound grows with scale: at least 10 solid pixels at 1×, and 30 at 3×.
        EXPECT_GE(solid, 10 * scale) << "stems are drawn solid, not washed out";
    }
}

TEST(TextLine, EllipsisCutsAtACharacterSoThatTheLineFits)
{
    const std::string text = versionLine + " and a rather longer tail";
    const ui::TextLine full = ui::TextLine::layout(text, bodyStyle);
    // The reference widths are measured with the same style, so the cases below can sit exactly on
    // a cut boundary or a hair below it.
    const double ellipsisWidth = ui::TextLine::layout("…", bodyStyle).width();
    const double cutWidth = ui::TextLine::layout("i am ver…", bodyStyle).width();
    const double spaceCutWidth = ui::TextLine::layout("i am…", bodyStyle).width();
    // A width 1e-9 under a boundary must drop one more character. For example, "exactly a cut"
    // keeps "i am ver…" while "just short" keeps "i am ve…". The space case allows half a unit
    // beyond "i am…", yet trailing spaces before the ellipsis are removed. Widths below the
    // ellipsis alone give empty text, but still report ellipsized.
    const struct {
        const char* name;
        double maxWidth;
        std::string expected;
        bool ellipsized;
    } cases[] = {
        { "unbounded", std::numeric_limits<double>::infinity(), text, false },
        { "exactly wide enough", full.width(), text, false },
        { "a hair too narrow", full.width() - 1e-9, "i am version 2 and a rather longer t…", true },
        { "exactly a cut", cutWidth, "i am ver…", true },
        { "just short of a cut", cutWidth - 1e-9, "i am ve…", true },
        { "spaces before the cut go", spaceCutWidth + 0.5, "i am…", true },
        { "only the ellipsis", ellipsisWidth, "…", true },
        { "not even the ellipsis", ellipsisWidth - 1e-9, "", true },
        { "zero", 0.0, "", true },
        { "negative", -5.0, "", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::TextLine line = ui::TextLine::layout(text, bodyStyle, c.maxWidth);
        EXPECT_EQ(line.text(), c.expected);
        EXPECT_EQ(line.ellipsized(), c.ellipsized);
        // The ellipsis is itself a glyph, so the glyph list is empty exactly when the expected
        // text is.
        EXPECT_EQ(line.glyphs().empty(), c.expected.empty());
        // An empty result has zero width, even for a negative budget. Any other result fits within
        // maxWidth.
        if (c.expected.empty()) {
            EXPECT_EQ(line.width(), 0.0);
        } else {
            EXPECT_LE(line.width(), c.maxWidth);
        }
    }
}

TEST(TextLine, EllipsisIsDrawnAndNeverSplitsAMarkFromItsLetter)
{
    // 120 units is narrower than the full title at 22 px, which the assertion confirms before
    // anything else relies on it.
    const ui::TextLine line = ui::TextLine::layout(title, titleStyle, 120.0);
    ASSERT_TRUE(line.ellipsized());
    // The ellipsis is three bytes in UTF-8, so the last three bytes of the text must be it.
    ASSERT_GE(line.text().size(), 3u);
    EXPECT_EQ(line.text().substr(line.text().size() - 3), "…");
    for (const double scale : scales) {
        SCOPED_TRACE(sizeName(scale));
        ui::Surface surface = paintLine(line, 0.0, 0.0, scale);
        // Blank everything left of the ellipsis: its dots must still be there.
        ui::Canvas canvas(surface);
        // The last placed glyph is the ellipsis. Its x, scaled and floored, is the leftmost column
        // it can touch, and everything left of it is painted over with the surface colour.
        const auto ellipsisLeft = static_cast<int>(std::floor(line.glyphs().back().x * scale));
        canvas.fillRect({ 0, 0, ellipsisLeft, surface.height() }, surfaceColor);
        const ui::PixelRect dots = inkBounds(surface);
        ASSERT_FALSE(dots.empty());
        EXPECT_LE(dots.right, std::ceil(line.width() * scale));
        // Three dots should span at least two physical pixels per unit of scale, e.g. 6 pixels at
        // 3×.
        EXPECT_GE(dots.width(), 2.0 * scale) << "three dots, not a speck";
    }

    // "й" written as "и" and a combining breve: a cut between them would make it "и".
    ui::TextStyle spaced = titleStyle;
    spaced.letterSpacing = 3.0;
    // The breve follows its base letter as a separate code point. Letter spacing of 3 makes every
    // glyph boundary a distinct candidate cut.
    const std::string decomposed = "abcи\u0306def";
    const double full = ui::TextLine::layout(decomposed, spaced).width();
    // Every budget in 0.25 steps below the full width is tried. None of them may leave the bare
    // base letter directly before the ellipsis.
    for (double maxWidth = 0.0; maxWidth < full; maxWidth += 0.25) {
        const std::string cut = ui::TextLine::layout(decomposed, spaced, maxWidth).text();
        ASSERT_EQ(cut.find("и…"), std::string::npos) << "at " << maxWidth;
    }
    // The decomposed text measures the same as the same letters without the breve. So the mark
    // adds neither advance nor a second letter spacing.
    EXPECT_EQ(ui::TextLine::layout(decomposed, spaced).width(),
        ui::TextLine::layout("abcиdef", spaced).width())
        << "a letter and its marks take letter spacing once";
}

TEST(TextLine, ALineThatStartsWithAMarkCanStillBeCutToTheEllipsisAlone)
{
    // Cutting before the first character separates nothing, whatever that character is.
    const double ellipsisWidth = ui::TextLine::layout("…", bodyStyle).width();
    // This text opens with a combining mark that has no letter before it.
    const std::string leadingMark = "\u0301abc def";
    // The mark, the "a" and the ellipsis are measured together. The mark stays attached to the
    // letter it precedes.
    const double markCutWidth = ui::TextLine::layout("\u0301a…", bodyStyle).width();
    const struct {
        const char* name;
        std::string text;
        double maxWidth;
        std::string expected;
    } cases[] = {
        { "a mark, then letters", leadingMark, ellipsisWidth, "…" },
        { "two marks, then letters", "\u0301\u20D7WWWW", ellipsisWidth, "…" },
        { "room for the mark too: it has no letter to leave", leadingMark, ellipsisWidth + 0.5,
            "\u0301…" },
        { "the mark stays with what follows", leadingMark, markCutWidth, "\u0301a…" },
        { "too narrow even for the ellipsis", leadingMark, ellipsisWidth - 1e-9, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ui::TextLine line = ui::TextLine::layout(c.text, bodyStyle, c.maxWidth);
        EXPECT_EQ(line.text(), c.expected);
        EXPECT_TRUE(line.ellipsized());
        // Clamping at zero makes the bound meaningful for budgets below zero, where an empty line
        // of width 0 is the only fit.
        EXPECT_LE(line.width(), std::max(c.maxWidth, 0.0));
    }
}

TEST(TextLine, HostileBytesSizesAndScalesLayOutAndDrawSafely)
{
    // Whatever bytes a line holds and whatever size and scale it is drawn at: layout and
    // paint stay within the line's box and the surface, and nothing they do is undefined (the
    // sanitizer build checks). Sizes above 4096 physical pixels measure but draw nothing.
    std::string everyByte;
    // Every byte value from 0 to 255 appears once, in order.
    for (int b = 0; b < 256; ++b)
        everyByte.push_back(static_cast<char>(b));
    // 16384 bytes from a linear congruential step with fixed seed 7, each byte taken from the top
    // of the state. Every run therefore sees the same noise.
    std::string noise(16384, '\0');
    std::uint32_t state = 7;
    for (char& c : noise) {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    const struct {
        std::string bytes;
        // Only this text is drawn at its real position when large. The others are drawn large only
        // far away.
        bool drawnLarge; // drawn at its place even above 1000 physical pixels (see below)
    } texts[] = {
        { "", false },
        { everyByte, false },
        { "\xC0\x80\xED\xA0\x80\xF4\x90\x80\x80\xFF\xFE\xE2\x80", false },
        { std::string("a\0b\0", 4), false },
        { "\u0301\u0301\u0301\u0301", false },
        { std::string(64, 'W') + "…\uFFFD一", true },
        { noise, false },
    };
    // The sizes straddle the 4096-pixel draw limit (4096 against 4096.5) and include zero and a
    // size too tiny to cover a pixel.
    const double sizes[] = { 0.0, 1e-9, 0.5, 14.0, 100.0, 1024.0, 4096.0, 4096.5, 16384.0 };
    const double scales[] = { 1.0, 1.5, 2.75, 4.0 };
    const double maxWidths[] = { std::numeric_limits<double>::infinity(), 100.0, 0.0, -1.0 };
    constexpr double farAway = 1e12;
    ui::Surface surface(48, 40);
    for (const auto& text : texts) {
        for (const double size : sizes) {
            SCOPED_TRACE(testing::Message() << text.bytes.size() << " bytes at " << size << " px");
            // Line height and letter spacing scale with size, so at size 0 every metric of the
            // style is zero.
            const ui::TextStyle style { size, size * 1.25, size / 50.0, textColor };
            for (const double maxWidth : maxWidths) {
                const ui::TextLine line = ui::TextLine::layout(text.bytes, style, maxWidth);
                // Every combination, including an infinite or negative budget, must measure to a
                // finite, non-negative width.
                ASSERT_TRUE(std::isfinite(line.width()));
                ASSERT_GE(line.width(), 0.0);
                // Only ellipsized lines are held to the budget. Unbounded lines may be wider.
                if (line.ellipsized()) {
                    ASSERT_LE(line.width(), std::max(maxWidth, 0.0));
                }
                for (const double scale : scales) {
                    // Inside the surface, off its top-left, and far away. A glyph of a
                    // thousand pixels or more takes a good part of a second to rasterise in
                    // a debug build, so only one text is drawn that large where it shows.
                    const bool large = size * scale > 1000.0;
                    // Three origins: at the surface, three font sizes off its left, and 1e12 units
                    // away.
                    for (const double left : { 0.0, -size * 3.0, farAway }) {
                        // Large glyphs are drawn only at the far origin, plus the one flagged text
                        // at 0. This limits slow rasterisation while still covering huge
                        // coordinates.
                        if (large && left != farAway && !(text.drawnLarge && left == 0.0))
                            continue;
                        // One surface is reused, so it is reset before each paint to keep ink from
                        // earlier iterations out of inkBounds.
                        surface.reset(48, 40, surfaceColor);
                        ui::Canvas canvas(surface);
                        // Any ink must fall inside this clip rectangle (4..44 by 4..36), not
                        // merely inside the surface.
                        canvas.pushClip({ 4, 4, 44, 36 });
                        line.paint(canvas, left, 2.0, scale);
                        const ui::PixelRect ink = inkBounds(surface);
                        if (!ink.empty()) {
                            // Ink at all means the physical size was within the 4096 limit.
                            ASSERT_LE(size * scale, 4096.0) << "drawn above 4096 px";
                            ASSERT_GE(ink.left, 4);
                            ASSERT_GE(ink.top, 4);
                            ASSERT_LE(ink.right, 44);
                            ASSERT_LE(ink.bottom, 36);
                        }
                    }
                }
            }
        }
    }
}

TEST(TextLine, DrawsUpTo4096PhysicalPixelsAndNothingAbove)
{
    const struct {
        double size;
        double scale;
        bool drawn;
    } cases[] = {
        { 4096.0, 1.0, true },
        { 1024.0, 4.0, true },
        { 4096.5, 1.0, false },
        { 1024.25, 4.0, false },
        { 16384.0, 4.0, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " px at scale " << c.scale);
        // Font size and line height are equal here, and there is no letter spacing.
        const ui::TextLine line = ui::TextLine::layout("H", { c.size, c.size, 0.0, textColor });
        // Measuring is independent of the draw limit: an H is well over half its font size wide
        // even when nothing is drawn.
        EXPECT_GT(line.width(), c.size / 2) << "it measures either way";
        // The middle of the crossbar in the middle of the surface.
        const double middle = line.baseline() - ui::fontMetrics(c.size).capHeight / 2;
        ui::Surface surface(64, 40, surfaceColor);
        ui::Canvas canvas(surface);
        // Logical coordinates are chosen so the line's centre lands at physical x 32 and the
        // crossbar at physical y 20. At scale 4, for example, left is 8 − width / 2. Sizes 4096 ×
        // 1 and 1024 × 4 reach exactly 4096 and draw; 1024.25 × 4 = 4097 does not.
        line.paint(canvas, 32.0 / c.scale - line.width() / 2, 20.0 / c.scale - middle, c.scale);
        EXPECT_EQ(!inkBounds(surface).empty(), c.drawn);
    }
}

TEST(TextLine, InvalidUtf8DrawsTheReplacementCharacter)
{
    // The literal is split so "b" is not read as a further hex digit of the \xFF escape.
    const ui::TextLine invalid = ui::TextLine::layout("a\xFF"
                                                      "b\xE2\x80",
        bodyStyle);
    const ui::TextLine replaced = ui::TextLine::layout("a\uFFFD"
                                                       "b\uFFFD",
        bodyStyle);
    // Each invalid sequence becomes U+FFFD in the stored text, so both lines hold the same string.
    EXPECT_EQ(invalid.text(), replaced.text());
    // There are four glyphs: a, one replacement for \xFF, b, and one replacement for the truncated
    // two-byte tail.
    ASSERT_EQ(invalid.glyphs().size(), 4u);
    // Glyph id 0 is the missing-glyph box, as the test below checks for ideographs.
    EXPECT_NE(invalid.glyphs()[1].glyph, 0) << "the font has U+FFFD";
    EXPECT_EQ(invalid.width(), replaced.width());
    for (const double scale : { 1.0, 2.0 }) {
        const ui::Surface expected = paintLine(replaced, 1.0, 1.0, scale);
        EXPECT_TRUE(ui::test::surfacesMatch(
            "text-invalid-utf8-" + sizeName(scale), paintLine(invalid, 1.0, 1.0, scale), expected));
    }
}

TEST(TextLine, CyrillicHasGlyphsOfItsOwnAndMissingCharactersDrawABox)
{
    const ui::TextLine cyrillic = ui::TextLine::layout(title, titleStyle);
    for (const ui::PlacedGlyph& glyph : cyrillic.glyphs())
        EXPECT_NE(glyph.glyph, 0) << "a Cyrillic letter fell back to the missing-glyph box";

    // Same number of characters, all missing from the font (CJK ideographs).
    const ui::TextLine missing = ui::TextLine::layout("一一一一", titleStyle);
    // Four letters, the same count as the four missing ideographs.
    const ui::TextLine shin = ui::TextLine::layout("Шинэ", titleStyle);
    for (const ui::PlacedGlyph& glyph : missing.glyphs())
        EXPECT_EQ(glyph.glyph, 0);
    const ui::Surface box = paintLine(missing, 0.0, 0.0, 1.0);
    EXPECT_FALSE(inkBounds(box).empty()) << "the missing-glyph box is drawn";
    // If real glyphs were drawn as boxes, the two surfaces would match.
    EXPECT_NE(paintLine(shin, 0.0, 0.0, 1.0), paintLine(missing, 0.0, 0.0, 1.0));
}

TEST(TextLine, KerningTightensPairsThatKern)
{
    const auto width
        = [](const char* text) { return ui::TextLine::layout(text, titleStyle).width(); };
    for (const char* pair : { "AV", "To", "Ty" }) {
        SCOPED_TRACE(pair);
        const std::string first(pair, 1);
        const std::string second(pair + 1, 1);
        // A kerned pair must be over half a unit narrower than its two letters laid out
        // separately.
        EXPECT_LT(width(pair), width(first.c_str()) + width(second.c_str()) - 0.5);
    }
    // With zero letter spacing in the title style, two H's are exactly twice one.
    EXPECT_DOUBLE_EQ(width("HH"), 2 * width("H")) << "a pair without kerning";
}

TEST(TextLine, LetterSpacingFollowsEveryGlyph)
{
    ui::TextStyle unspaced = bodyStyle;
    unspaced.letterSpacing = 0.0;
    const ui::TextLine reference = ui::TextLine::layout(versionLine, unspaced);
    for (const double spacing : { 0.25, 2.0, -0.5 }) {
        SCOPED_TRACE(spacing);
        ui::TextStyle style = unspaced;
        style.letterSpacing = spacing;
        const ui::TextLine line = ui::TextLine::layout(versionLine, style);
        // The version line is ASCII, so there is one glyph per byte.
        ASSERT_EQ(line.glyphs().size(), versionLine.size());
        EXPECT_NEAR(line.width() - reference.width(),
            spacing * static_cast<double>(versionLine.size()), 1e-9);
        // Glyph i moves by spacing × i, so the first glyph stays put.
        for (std::size_t i = 0; i < line.glyphs().size(); ++i)
            EXPECT_NEAR(line.glyphs()[i].x - reference.glyphs()[i].x,
                spacing * static_cast<double>(i), 1e-9);
    }
}

TEST(TextLine, EmptyTextHasNoGlyphsAndDrawsNothing)
{
    const ui::TextLine line = ui::TextLine::layout("", bodyStyle);
    EXPECT_TRUE(line.glyphs().empty());
    EXPECT_EQ(line.width(), 0.0);
    // An empty line still takes a full line of height.
    EXPECT_EQ(line.height(), bodyStyle.lineHeight);
    EXPECT_TRUE(inkBounds(paintLine(line, 0.0, 0.0, 2.0)).empty());
}

TEST(TextLine, PixelsDependOnlyOnLinePositionAndScale)
{
    const ui::TextLine line = ui::TextLine::layout(title, titleStyle);
    for (const double scale : scales) {
        SCOPED_TRACE(sizeName(scale));
        // Clearing the cache makes the first paint rasterise and the second read cached glyphs.
        // The two must match pixel for pixel.
        ui::clearGlyphCache();
        const ui::Surface cold = paintLine(line, 4.0, 2.0, scale);
        const ui::Surface warm = paintLine(line, 4.0, 2.0, scale);
        EXPECT_TRUE(ui::test::surfacesMatch("text-cache-" + sizeName(scale), warm, cold));

        // Moving the line by whole physical pixels moves its pixels and changes nothing else.
        const ui::Surface moved = paintLine(line, 4.0 + 3.0 / scale, 2.0 + 2.0 / scale, scale);
        ui::Surface shifted(moved.width(), moved.height(), surfaceColor);
        // The expected surface copies the unmoved paint 3 pixels right and 2 down into a surface
        // the size of the moved one. The bounds keep both reads and writes inside.
        for (int y = 0; y + 2 < shifted.height() && y < cold.height(); ++y)
            for (int x = 0; x + 3 < shifted.width() && x < cold.width(); ++x)
                shifted.setPixel(x + 3, y + 2, cold.pixel(x, y));
        EXPECT_TRUE(ui::test::surfacesMatch("text-shift-" + sizeName(scale), moved, shifted));
    }
}
