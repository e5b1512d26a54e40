// The glyph cache stays within its bound however many sizes are drawn, and the bounds that
// decide which glyphs are drawn hold every glyph.
#include "ui/paint/canvas.h"
#include "ui/paint/surface.h"
#include "ui/text/font_p.h"
#include "ui/text/glyph_cache.h"
#include "ui/text/text_line.h"

#include <algorithm>
#include <gtest/gtest.h>

TEST(GlyphCache, StaysWithinItsBoundWhenManySizesAreDrawn)
{
    ui::clearGlyphCache();
    EXPECT_EQ(ui::glyphCacheUsage().entries, 0u);
    EXPECT_EQ(ui::glyphCacheUsage().bytes, 0u);

    ui::Surface surface(400, 120, 0xFFFFFFFFu);
    ui::Canvas canvas(surface);
    std::size_t largest = 0;
    for (double size = 6.0; size <= 90.0; size += 0.5) {
        const ui::TextLine line
            = ui::TextLine::layout("Шинэ хувилбар суулгагч i am version 2", { size, size * 1.3 });
        line.paint(canvas, 0.0, 0.0, 1.0);
        line.paint(canvas, 0.25, 0.0, 1.0); // another subpixel offset
        const ui::GlyphCacheUsage usage = ui::glyphCacheUsage();
        ASSERT_LE(usage.bytes, ui::glyphCacheByteLimit) << "at " << size << " px";
        largest = std::max(largest, usage.bytes);
    }
    EXPECT_GT(largest, ui::glyphCacheByteLimit * 3 / 4) << "the test filled the cache";

    // A glyph too large to cache is still drawn, and leaves the bound alone.
    ui::Surface big(700, 700, 0xFFFFFFFFu);
    ui::Canvas bigCanvas(big);
    ui::TextLine::layout("Ж", { 500.0, 600.0, 0.0, 0xFF000000u }).paint(bigCanvas, 0.0, 0.0, 1.0);
    EXPECT_LE(ui::glyphCacheUsage().bytes, ui::glyphCacheByteLimit);
    const auto solid = std::count(big.data(), big.data() + big.width() * big.height(), 0xFF000000u);
    EXPECT_GT(solid, 10000) << "Ж is drawn, with solid stems";

    ui::clearGlyphCache();
    EXPECT_EQ(ui::glyphCacheUsage().entries, 0u);
    EXPECT_EQ(ui::glyphCacheUsage().bytes, 0u);
}

TEST(GlyphBounds, HoldEveryGlyphOfTheFontAtEverySizeAndShift)
{
    // Drawing skips glyphs whose bounds miss the clip, so a glyph outside them would lose ink.
    const ui::detail::Font& font = ui::detail::Font::embedded();
    ASSERT_GT(font.glyphCount(), 100);
    for (const float pixelSize : { 0.5f, 14.0f, 57.0f }) {
        const ui::detail::GlyphBounds bounds = font.bitmapBounds(pixelSize);
        for (int glyph = 0; glyph < font.glyphCount(); ++glyph) {
            for (const float shift : { 0.0f, 0.75f }) {
                const ui::detail::GlyphBitmap bitmap = font.rasterize(glyph, pixelSize, shift);
                if (bitmap.coverage.empty())
                    continue;
                SCOPED_TRACE(testing::Message()
                    << "glyph " << glyph << " at " << pixelSize << " px, shift " << shift);
                ASSERT_GE(bitmap.left, bounds.left);
                ASSERT_GE(bitmap.top, bounds.top);
                ASSERT_LE(bitmap.left + bitmap.width, bounds.right);
                ASSERT_LE(bitmap.top + bitmap.height, bounds.bottom);
            }
        }
    }
}
