// Painting: logical edges snap to shared physical pixels, uncovered pixels are cleared, and
// text stays inside its box.
#include "render_fixture.h"
#include "ui/paint/surface.h"
#include "ui/render/align_render.h"
#include "ui/render/column_render.h"
#include "ui/render/filled_box_render.h"
#include "ui/render/fixed_size_render.h"
#include "ui/render/padding_render.h"
#include "ui/render/root_render.h"
#include "ui/render/text_render.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace ui;
using ui::test::RenderForest;

// Checks how logical coordinates become physical pixels, and how the root paints a laid-out tree
// onto a Surface. The snapping tests call snapToPhysical directly at each scale in scales,
// covering rounding, sums added in different orders, and input out of range. The paint tests lay
// out with layoutTree, paint with paintTree at a scale, and read back every pixel. The root-paint
// surfaces start filled with a colour the tree never paints, so any pixel still showing it was
// left uncovered.
constexpr double scales[] = { 1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4 };

TEST(PixelSnapping, AnEdgeSnapsTheSameWhicheverWayItsOffsetsWereAdded)
{
    // Offsets add up in a different order depending on the depth of the boxes; the sums
    // differ in the last bits, which must not move an edge, even on an exact half pixel.
    const double parts[] = { 0.1, 0.2, 0.3, 0.4, 1.0 / 3.0, 0.7, 12.6, 64.2, 100.05, 533.333 };
    // Every ordered triple of parts, summed both ways at each scale, must snap to one integer.
    // Parts like 0.1 and 1/3 are not exact in binary, so the two sums can differ in their last
    // bits.
    for (const double scale : scales) {
        for (const double a : parts) {
            for (const double b : parts) {
                for (const double c : parts) {
                    const int left = snapToPhysical((a + b) + c, scale);
                    const int right = snapToPhysical(a + (b + c), scale);
                    ASSERT_EQ(left, right) << a << " + " << b << " + " << c << " at " << scale;
                }
            }
        }
    }
    // Halves round up, and whole multiples stay put.
    EXPECT_EQ(snapToPhysical(0.4, 1.25), 1);
    // 64 * 1.25 = 80 exactly.
    EXPECT_EQ(snapToPhysical(64, 1.25), 80);
    // The expression lands within rounding of 1280 / 3, and times 3 it must snap to 1280.
    EXPECT_EQ(snapToPhysical(1280.0 / 3.0 * 3.0 / 3.0, 3.0), 1280);
}

TEST(PixelSnapping, EdgesFarOutsideEverySurfaceClampAndNanSnapsToZero)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    // 533.5 * 2 = 1067 exactly. Anything beyond physicalEdgeLimit on either side clamps to plus or
    // minus the limit, including a product that overflows a double to infinity. NaN snaps to 0.
    const struct {
        const char* name;
        double logical;
        double scale;
        int expected;
    } cases[] = {
        { "an ordinary edge", 533.5, 2, 1067 },
        { "the limit itself", physicalEdgeLimit, 1, physicalEdgeLimit },
        { "past the limit", 3e9, 1, physicalEdgeLimit },
        { "far before the start", -3e9, 1, -physicalEdgeLimit },
        { "huge times the scale", 1e300, 4, physicalEdgeLimit },
        { "a product that overflows to infinity", 1e308, 4, physicalEdgeLimit },
        { "infinity", inf, 1.5, physicalEdgeLimit },
        { "minus infinity", -inf, 1.5, -physicalEdgeLimit },
        { "not a number", std::nan(""), 2, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(snapToPhysical(c.logical, c.scale), c.expected);
    }
}

TEST(RootPaint, AColumnChildTallerThanAnyIntIsPaintedWhereItIs)
{
    // A column gives its fixed children an unbounded height, so nothing stops a box from
    // being billions of pixels tall; it must still cover the window, not vanish.
    constexpr Argb red = 0xFFFF0000u;
    const struct {
        const char* name;
        double height;
        double scale;
    } cases[] = {
        { "3e9 tall", 3e9, 1 },
        { "3e9 tall at scale 2.5", 3e9, 2.5 },
        { "1e300 tall", 1e300, 1 },
        { "1e308 tall at scale 4: infinite in physical pixels", 1e308, 4 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenderForest forest;
        auto& box = forest.make<FilledBoxRender>(red);
        auto& tall = forest.with(forest.make<FixedSizeRender>(std::nullopt, c.height), { &box });
        auto& column = forest.with(forest.make<ColumnRender>(MainAxisAlignment::Start,
                                       CrossAxisAlignment::Stretch, MainAxisSize::Max),
            { &tall });
        auto& root = forest.with(forest.make<RootRender>(Size { 16, 12 }), { &column });
        root.layoutTree();
        // Layout keeps the full height, so painting has to deal with it.
        ASSERT_EQ(box.size().height, c.height);

        // The surface is the window scaled and truncated; for example, 16 x 12 at 2.5 gives 40 x
        // 30.
        const int width = static_cast<int>(16 * c.scale);
        const int height = static_cast<int>(12 * c.scale);
        Surface surface(width, height, 0xFF00FF00u);
        Canvas canvas(surface);
        // The box starts at y 0 and reaches past the window, so every pixel must come out red.
        // That requires its far edge, beyond any int, to still land below the window.
        root.paintTree(canvas, c.scale);
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                wrong += surface.pixel(x, y) != red;
            }
        }
        EXPECT_EQ(wrong, 0) << "pixels that are not red, of " << width * height
                            << "; the first is 0x" << std::hex << surface.pixel(0, 0);
    }
}

TEST(RootPaint, PixelsTheTreeLeavesUncoveredAreClearedNotLeftOver)
{
    RenderForest forest;
    auto& box = forest.make<FilledBoxRender>(0xFF336699u);
    auto& padding = forest.with(forest.make<PaddingRender>(Insets::all(5)), { &box });
    auto& root = forest.with(forest.make<RootRender>(Size { 20, 20 }), { &padding });
    ASSERT_TRUE(root.layoutTree());

    Surface surface(30, 30, 0xFF00FF00u); // what a last frame may have left
    Canvas canvas(surface);
    // At scale 1.5 the 20 x 20 window covers 30 x 30 pixels. The box spans logical 5..15, which
    // scales to 7.5..22.5 and, with halves rounding up, snaps to 8..23.
    root.paintTree(canvas, 1.5);
    // Painting the tree clears the root's needsPaint flag.
    EXPECT_FALSE(root.needsPaint());
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool inBox = x >= 8 && x < 23 && y >= 8 && y < 23; // 5..15 at 1.5
            // Pixels outside the box must hold RootRender::background, never the green pre-fill.
            ASSERT_EQ(surface.pixel(x, y), inBox ? 0xFF336699u : RootRender::background)
                << x << "," << y;
        }
    }
}

TEST(TextPaint, InkStaysInsideABoxClampedSmallerThanTheLine)
{
    RenderForest forest;
    auto& text = forest.make<TextRender>("HHHH", TextStyle { 40, 48, 0, 0xFF000000u });
    // The fixed box forces the text to 120 x 20, shorter than the style's line height of 48.
    auto& fixed = forest.with(forest.make<FixedSizeRender>(120.0, 20.0), { &text });
    // topLeft gives the fixed box loose constraints, so it keeps 120 x 20 instead of filling the
    // window.
    auto& align = forest.with(forest.make<AlignRender>(Alignment::topLeft()), { &fixed });
    auto& background = forest.with(forest.make<FilledBoxRender>(0xFFFFFFFFu), { &align });
    auto& root = forest.with(forest.make<RootRender>(Size { 200, 100 }), { &background });
    root.layoutTree();
    ASSERT_EQ(text.size(), (Size { 120, 20 }));

    Surface surface(200, 100);
    Canvas canvas(surface);
    root.paintTree(canvas, 1);
    bool inked = false;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) {
            // White is the background box's colour, so any other pixel is text ink.
            if (surface.pixel(x, y) == 0xFFFFFFFFu) {
                continue;
            }
            inked = true;
            ASSERT_TRUE(x < 120 && y < 20) << "ink outside the text's box at " << x << "," << y;
        }
    }
    // Fails if the text drew nothing at all, which the loop alone would let pass.
    EXPECT_TRUE(inked);
}

} // namespace
