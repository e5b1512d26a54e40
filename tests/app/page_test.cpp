// The home page's pixels: the bar, the body, and where and how its two texts are drawn.
#include "app/app.h"
#include "tests/app/page_fixture.h"
#include "tests/support/pixel_compare.h"
#include "ui/color/color_scheme.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

using app::test::Box;
using app::test::renderPage;
using app::test::textBox;

// The bar, body and text colours that every pixel check compares against; the last test in this
// file checks that they are the light scheme's inversePrimary, surface and onSurface for
// app::seedColor.
constexpr ui::Argb barColor = 0xFFD3BBFFu;
constexpr ui::Argb bodyColor = 0xFFFFFBFFu;
constexpr ui::Argb textColor = 0xFF1D1B1Eu;

/// A box in logical pixels as the physical pixels it may touch.
struct PixelBox {
    // Device-pixel edges: left and top are the first pixel inside, while right and bottom are one
    // past the last.
    int left, top, right, bottom;

    // Floors the start and ceils the end, so that partly covered edge pixels count as inside. For
    // example, a box at left 16 with width 252.3 at scale 1.25 gives left floor(20.0) = 20 and
    // right ceil(335.375) = 336.
    PixelBox(const Box& box, double scale)
        : left(static_cast<int>(std::floor(box.left * scale)))
        , top(static_cast<int>(std::floor(box.top * scale)))
        , right(static_cast<int>(std::ceil((box.left + box.width) * scale)))
        , bottom(static_cast<int>(std::ceil((box.top + box.height) * scale)))
    {
    }
    // Half-open on the right and bottom, to match the constructor's rounding of the far edges.
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

// Inclusive range test that does not depend on order: in each channel the text colour may lie
// above or below the background, so the smaller value is taken as the lower bound.
bool between(std::uint8_t value, std::uint8_t a, std::uint8_t b)
{
    return value >= std::min(a, b) && value <= std::max(a, b);
}

/// Whether `pixel` is `text` drawn over `background` at some coverage.
bool isTextOver(ui::Argb pixel, ui::Argb background)
{
    // A blend of an opaque text colour over an opaque background stays opaque, and each channel
    // lies between the two colours at any coverage. A pixel tinted towards some third colour, or
    // one that is not fully opaque, fails.
    return ui::alphaOf(pixel) == 0xFF
        && between(ui::redOf(pixel), ui::redOf(textColor), ui::redOf(background))
        && between(ui::greenOf(pixel), ui::greenOf(textColor), ui::greenOf(background))
        && between(ui::blueOf(pixel), ui::blueOf(textColor), ui::blueOf(background));
}

/// What the ink of one text looks like: its extent, and how many pixels are fully covered.
struct Ink {
    // Starts as an empty extent, so the first ink pixel sets all four edges. A right edge still at
    // -1 after inkIn means that no pixel differed from the background, which the tests check with
    // ink.right > 0.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    // Counts pixels exactly equal to textColor, which means full coverage.
    int fullyCovered = 0;
    // Counts pixels that differ from the background but are not a blend of the text colour and
    // that background.
    int offColour = 0;
};

// Every pixel inside the box that is not exactly the background counts as ink. The extent is
// half-open, like PixelBox's. A box that lies wholly outside the surface returns the empty Ink.
Ink inkIn(const ui::Surface& surface, const PixelBox& box, ui::Argb background)
{
    Ink ink;
    // Clamped to the surface, because PixelBox rounding, or a text box that overflows a small
    // window, can reach past its edges.
    for (int y = std::max(box.top, 0); y < std::min(box.bottom, surface.height()); ++y) {
        for (int x = std::max(box.left, 0); x < std::min(box.right, surface.width()); ++x) {
            const ui::Argb pixel = surface.pixel(x, y);
            // Only exact background pixels are skipped; even a faint blend counts as ink and
            // widens the extent.
            if (pixel == background)
                continue;
            // An off-colour pixel is still counted as ink below, so it widens the extent as well
            // as being reported.
            if (!isTextOver(pixel, background))
                ++ink.offColour;
            // The bool adds 0 or 1.
            ink.fullyCovered += pixel == textColor;
            // Grows the extent to include x,y; the +1 keeps right and bottom exclusive.
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x + 1);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y + 1);
        }
    }
    return ink;
}

// One window to render, given as a logical size, a device scale and the desktop's text factor.
struct PageCase {
    // Logical pixels and device scale; the first test expects the surface to be lround(width *
    // scale) by lround(height * scale), e.g. 1280x720 at 1.25 gives 1600x900.
    double width, height, scale;
    /// The desktop's text size.
    double textScale = 1.0;

    // Passes the logical size and scale straight through; renderPage draws at that size.
    ui::WindowMetrics metrics() const
    {
        return ui::WindowMetrics::fromLogical(width, height, scale);
    }
    // Only the text factor is set; the other desktop settings keep their defaults.
    ui::DesktopSettings settings() const { return { .textScale = textScale }; }
};

std::string describe(const PageCase& c)
{
    return std::to_string(static_cast<int>(c.width)) + "x"
        + std::to_string(static_cast<int>(c.height)) + "@" + std::to_string(c.scale) + " text "
        + std::to_string(c.textScale);
}

// Covers fractional scales, an odd size whose halves fall between pixels (333x257), and text
// factors whose 28 * textScale title line either fits the 64-high bar (2.25 gives 63) or would
// exceed it (3.0 gives 84, capped at 64). The first eight rows use the default text factor of 1.
const PageCase pageCases[] = {
    { 1280, 720, 1.0 },
    { 1280, 720, 1.25 },
    { 1280, 720, 1.5 },
    { 1280, 720, 2.0 },
    { 800, 600, 1.25 },
    { 1024, 768, 1.5 },
    { 640, 480, 2.0 },
    { 333, 257, 1.0 },
    // Larger (and smaller) text from the desktop: the largest Windows offers in a window of the
    // default size and in a small one, GNOME's largest and smallest.
    { 1280, 720, 1.0, 2.25 },
    { 400, 300, 1.0, 2.25 },
    { 800, 600, 1.5, 3.0 },
    { 640, 480, 2.0, 0.5 },
};

TEST(HomePage, BarAndBodyFillTheirAreasExactly)
{
    for (const PageCase& c : pageCases) {
        // Labels each failure with its case, since one TEST body loops over every row.
        SCOPED_TRACE(describe(c));
        const auto page = renderPage(c.metrics(), c.settings());
        const ui::Surface& surface = page.surface;
        // The two text boxes are left out of this check; the tests below examine the ink inside
        // them.
        const PixelBox title(textBox(page.renderDump, app::homePageTitle), c.scale);
        const PixelBox version(textBox(page.renderDump, app::versionText), c.scale);
        // The bar is 64 logical pixels tall, rounded to whole device pixels: 80 at 1.25, and 96 at
        // 1.5.
        const int barBottom = static_cast<int>(std::lround(64 * c.scale));
        // An ASSERT inside the loop returns from the whole TEST, so the remaining cases are not
        // run once a size is wrong.
        ASSERT_EQ(surface.width(), std::lround(c.width * c.scale));
        ASSERT_EQ(surface.height(), std::lround(c.height * c.scale));

        // Counts every mismatching pixel, while only the first few are printed.
        int wrong = 0;
        for (int y = 0; y < surface.height(); ++y) {
            for (int x = 0; x < surface.width(); ++x) {
                const bool inBar = y < barBottom;
                // The title's box is excused only above the bar's edge and the version's box only
                // below it, so text spilling across that edge still fails.
                if ((inBar && title.contains(x, y)) || (!inBar && version.contains(x, y)))
                    continue;
                const ui::Argb expected = inBar ? barColor : bodyColor;
                // The post-increment runs only for mismatches because of the short-circuit, so
                // wrong counts all of them and only the first three are printed.
                if (surface.pixel(x, y) != expected && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex
                                  << surface.pixel(x, y) << ", not " << expected;
            }
        }
        // gtest evaluates the streamed message only when the check fails, so the test image is
        // written only for a failing case.
        EXPECT_EQ(wrong, 0) << ui::test::writeTestImage("bar-and-body-" + describe(c), surface);
    }
}

TEST(HomePage, TitleSitsAtTheStartOfTheBarCenteredVertically)
{
    for (const PageCase& c : pageCases) {
        SCOPED_TRACE(describe(c));
        const auto page = renderPage(c.metrics(), c.settings());
        const Box box = textBox(page.renderDump, app::homePageTitle);
        // Logical units: the title starts 16 from the window's left edge at every scale and text
        // size.
        EXPECT_DOUBLE_EQ(box.left, 16.0);
        // titleLarge's line height, at the text size, in a bar that stays 64 high.
        EXPECT_DOUBLE_EQ(box.height, std::min(28.0 * c.textScale, 64.0));
        // The title's centre must be within half a device pixel of the bar's middle at 32; at
        // scale 2 that is 0.25 logical.
        EXPECT_NEAR(box.centerY(), 32.0, 0.5 / c.scale);

        // Ink is looked for only inside the title's box, against the bar colour.
        const Ink ink = inkIn(page.surface, PixelBox(box, c.scale), barColor);
        // An ASSERT here ends the whole test, since the ink checks below mean nothing without ink.
        ASSERT_GT(ink.right, 0) << "the title drew no ink";
        // Ink may not start before the box's left edge in device pixels, e.g. 20 at scale 1.25.
        EXPECT_GE(ink.left, std::floor(16 * c.scale));
        // The upper bound grows with the text size: at text 2.25 and scale 1 it is ceil(16 + 4.5)
        // = 21, and at text 3.0 and scale 1.5 it is ceil(22 * 1.5) = 33.
        EXPECT_LE(ink.left, std::ceil((16 + 2 * c.textScale) * c.scale))
            << "first ink more than 2 dp (at the text size) after the start";
        EXPECT_EQ(ink.offColour, 0) << "title pixels that are not on-surface over the bar";
        // At least one pixel at full coverage shows that the glyphs are drawn in textColor itself,
        // not only in blends.
        EXPECT_GT(ink.fullyCovered, 0) << "no stem pixel has exactly the text colour";
    }
}

TEST(HomePage, VersionLineIsCenteredInTheBodyWithItsInkInside)
{
    for (const PageCase& c : pageCases) {
        SCOPED_TRACE(describe(c));
        const auto page = renderPage(c.metrics(), c.settings());
        const Box box = textBox(page.renderDump, app::versionText);
        // The middle of the body in logical units: for a 720-high window it is 64 + 656 / 2 = 392.
        const double bodyCenterY = 64 + (c.height - 64) / 2;
        // Offsets are converted to device pixels before being compared with 1, so at scale 2 the
        // box may be off by half a logical pixel.
        EXPECT_LE(std::abs(box.centerX() - c.width / 2) * c.scale, 1.0);
        EXPECT_LE(std::abs(box.centerY() - bodyCenterY) * c.scale, 1.0);

        // Everything outside the box is body colour (checked above); inside, only text over
        // the body, with some stem pixels at exactly the text colour.
        const Ink ink = inkIn(page.surface, PixelBox(box, c.scale), bodyColor);
        // With ink present, every ink pixel must be a blend of text over the body, and some must
        // be fully covered.
        ASSERT_GT(ink.right, 0) << "the version line drew no ink";
        EXPECT_EQ(ink.offColour, 0) << "version-line pixels that are not on-surface over the body";
        EXPECT_GT(ink.fullyCovered, 0) << "no stem pixel has exactly the text colour";
    }
}

TEST(HomePage, ColoursComeFromTheSeedsLightScheme)
{
    // Rebuilds the light scheme from the app's seed, tying the fixed colours above to the palette
    // the app actually uses.
    const ui::ColorScheme scheme = ui::makeLightScheme(app::seedColor);
    EXPECT_EQ(scheme.inversePrimary, barColor);
    EXPECT_EQ(scheme.surface, bodyColor);
    EXPECT_EQ(scheme.onSurface, textColor);
}

} // namespace
