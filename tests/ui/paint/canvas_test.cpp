// Canvas fills, clipping and mask blending, checked pixel by pixel.
#include "ui/paint/canvas.h"
#include "ui/paint/surface.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Opaque colours whose channels all differ, so a swapped or misblended channel shows as a wrong
// pixel.
constexpr ui::Argb background = 0xFF102030u;
constexpr ui::Argb ink = 0xFFF0E0D0u;

/// Every pixel of `surface` is `inside` within `rect` and `outside` elsewhere; reports the
/// first pixel that is not.
::testing::AssertionResult paintedExactly(
    const ui::Surface& surface, const ui::PixelRect& rect, ui::Argb inside, ui::Argb outside)
{
    // Scans in row order and stops at the first mismatch. The rect is half-open, so left and top
    // are inside and right and bottom are not. An empty rect expects every pixel to be `outside`.
    for (int y = 0; y < surface.height(); ++y) {
        for (int x = 0; x < surface.width(); ++x) {
            const bool in = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
            const ui::Argb expected = in ? inside : outside;
            if (surface.pixel(x, y) != expected)
                return ::testing::AssertionFailure()
                    << "pixel (" << x << ", " << y << ") is 0x" << std::hex << surface.pixel(x, y)
                    << ", expected 0x" << expected;
        }
    }
    return ::testing::AssertionSuccess();
}

/// The blend the canvas promises: src * a + dst * (1 - a) per channel, a = weight / 255².
std::uint8_t referenceBlend(std::uint8_t src, std::uint8_t dst, double weight)
{
    // weight is coverage times alpha, each at most 255, so dividing by 255 squared gives a
    // fraction from 0 to 1. Alpha 0x80 at full coverage gives 128 × 255 / 65025 ≈ 0.502. Adding
    // 0.5 before the cast rounds to nearest.
    const double a = weight / (255.0 * 255.0);
    return static_cast<std::uint8_t>(src * a + dst * (1.0 - a) + 0.5);
}

} // namespace

// A negative width yields an empty surface of zero bytes. reset then sizes it to 3 by 2 at four
// bytes per pixel, 24 bytes, and fills every pixel. Passing ink as both colours to paintedExactly
// asks that no pixel was left unfilled.
TEST(Surface, NegativeSizesAreEmptyAndResetRefills)
{
    ui::Surface surface(-3, 4);
    EXPECT_EQ(surface.width(), 0);
    EXPECT_TRUE(surface.empty());
    EXPECT_EQ(surface.sizeInBytes(), 0u);

    surface.reset(3, 2, ink);
    EXPECT_EQ(surface.sizeInBytes(), 3u * 2u * 4u);
    EXPECT_TRUE(paintedExactly(surface, { 0, 0, 3, 2 }, ink, ink));
}

TEST(Surface, AFailedAllocationKeepsTheOldSizeAndPixels)
{
    // 4 TiB of pixels cannot be had; neither can a size whose byte count passes size_t (on
    // 32-bit machines INT_MAX x INT_MAX x 4 does).
    constexpr int huge = 1 << 20;
    constexpr int most = std::numeric_limits<int>::max();
    // Each case is a captureless lambda turned into a plain function pointer. In the construct
    // case, the temporary Surface throws before the assignment runs.
    const struct {
        const char* name;
        void (*change)(ui::Surface&);
    } cases[] = {
        { "resize", [](ui::Surface& s) { s.resize(huge, huge); } },
        { "reset", [](ui::Surface& s) { s.reset(huge, huge, background); } },
        { "resize to the largest ints", [](ui::Surface& s) { s.resize(most, most); } },
        { "construct", [](ui::Surface& s) { s = ui::Surface(most, huge); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Surface surface(4, 3, ink);
        surface.setPixel(1, 2, background);
        // The copy taken before the change is what the surface is checked against afterwards. The
        // one pixel set to background makes a refill with a single colour detectable.
        const ui::Surface before = surface;
        try {
            c.change(surface);
            // Reaching this line means the change returned normally, which counts as a failure.
            ADD_FAILURE() << "no exception";
        } catch (const std::bad_alloc& error) {
            // The message must hold the surface's own wording, so a bad_alloc from some other
            // source with a different text fails here.
            EXPECT_NE(std::string(error.what()).find("cannot allocate"), std::string::npos)
                << error.what();
        }
        EXPECT_EQ(surface.width(), 4);
        EXPECT_EQ(surface.height(), 3);
        EXPECT_TRUE(surface == before) << "the pixels changed";
        surface.resize(2, 2); // and it still works
        EXPECT_EQ(surface.sizeInBytes(), 16u);
    }
}

// Memory a host would share with the window system: blocks it hands out, up to a limit.
class SharedBlocks final : public ui::PixelMemory {
public:
    // The largest pixel count reserve will grant; a larger request throws, which lets the test
    // refuse a resize on demand.
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    // Holds every block handed out, in order, so the test can count reservations and compare
    // surface.data() with a block. No block is freed while the object lives.
    std::vector<std::unique_ptr<ui::Argb[]>> blocks;

    // count is in pixels, since it sizes an array of Argb. With the limit at 12, a 4 by 3 surface
    // fits but 5 by 3 = 15 is refused.
    ui::Argb* reserve(std::size_t count) override
    {
        if (count > limit)
            throw std::bad_alloc();
        blocks.push_back(std::make_unique<ui::Argb[]>(count));
        return blocks.back().get();
    }
};

TEST(Surface, InPixelMemoryPaintsThereAndKeepsItsFrameWhenRefused)
{
    SharedBlocks memory;
    ui::Surface surface(memory);
    EXPECT_TRUE(surface.empty());
    surface.reset(4, 3, ink);
    ASSERT_EQ(memory.blocks.size(), 1u);
    EXPECT_EQ(surface.data(), memory.blocks[0].get()) << "painted where it is shown";
    surface.setPixel(1, 2, background);
    // Rows are stored one after another, four pixels wide, so pixel (1, 2) sits at index 2 × 4 + 1
    // = 9 of the block.
    EXPECT_EQ(memory.blocks[0][2 * 4 + 1], background);

    surface.resize(2, 2); // smaller: the same memory
    surface.resize(4, 3);
    // Growing back to 4 by 3 also reserves nothing new, so shrinking keeps the block's capacity.
    EXPECT_EQ(memory.blocks.size(), 1u);

    // Refused: same size, same pixels, same memory.
    memory.limit = 12;
    const ui::Surface before = surface;
    // A request for 15 pixels exceeds the limit of 12. reserve throws, and the surface must report
    // it as SurfaceAllocationError.
    EXPECT_THROW(surface.resize(5, 3), ui::SurfaceAllocationError);
    EXPECT_EQ(surface.width(), 4);
    EXPECT_TRUE(surface == before);
    EXPECT_EQ(surface.data(), memory.blocks[0].get());

    // Copies live on the heap; a move takes the memory along.
    EXPECT_EQ(before.memory(), nullptr);
    EXPECT_NE(before.data(), surface.data());
    ui::Surface moved = std::move(surface);
    EXPECT_EQ(moved.memory(), &memory);
    EXPECT_EQ(moved.data(), memory.blocks[0].get());
    // Lifting the limit lets the moved surface grow. 8 by 8 = 64 pixels exceeds the first block,
    // so a second block is reserved and painting moves into it.
    memory.limit = std::numeric_limits<std::size_t>::max();
    moved.resize(8, 8);
    EXPECT_EQ(memory.blocks.size(), 2u);
    EXPECT_EQ(moved.data(), memory.blocks[1].get());
}

// Rects are half-open and clipped to the 10 by 8 surface, so { -5, -2, 3, 2 } paints { 0, 0, 3, 2
// }. A zero-width, inverted or wholly outside rect paints nothing, which the empty painted rect
// expresses.
TEST(Canvas, FillRectWritesExactlyTheWholePixelsOfTheRect)
{
    const struct {
        const char* name;
        ui::PixelRect rect;
        ui::PixelRect painted;
    } cases[] = {
        { "inside", { 2, 3, 7, 5 }, { 2, 3, 7, 5 } },
        { "one pixel", { 4, 4, 5, 5 }, { 4, 4, 5, 5 } },
        { "over the top-left edge", { -5, -2, 3, 2 }, { 0, 0, 3, 2 } },
        { "over the bottom-right edge", { 8, 6, 30, 40 }, { 8, 6, 10, 8 } },
        { "everything", { -100, -100, 100, 100 }, { 0, 0, 10, 8 } },
        { "empty", { 5, 5, 5, 9 }, {} },
        { "inverted", { 6, 6, 2, 2 }, {} },
        { "outside", { 11, 0, 20, 8 }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Surface surface(10, 8, background);
        ui::Canvas canvas(surface);
        canvas.fillRect(c.rect, ink);
        EXPECT_TRUE(paintedExactly(surface, c.painted, ink, background));
    }
}

// Over an opaque destination the result stays opaque, and each channel is src × a + dst × (1 − a)
// with a = alpha / 255. The weight is alpha × 255, so referenceBlend's division by 255 squared
// yields that a. For example, 0x80 white over black gives red = 255 × 128 / 255 + 0.5 → 128.
TEST(Canvas, TranslucentFillBlendsInSrgbAndKeepsOpaqueDestinationsOpaque)
{
    const struct {
        ui::Argb destination;
        ui::Argb color;
    } cases[] = {
        { 0xFF000000u, 0x80FFFFFFu },
        { 0xFFFFFFFFu, 0x01000000u },
        { 0xFF336699u, 0xFEC0FFEEu },
        { 0xFF808080u, 0x7F102030u },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.color << " over " << c.destination);
        ui::Surface surface(2, 1, c.destination);
        ui::Canvas canvas(surface);
        canvas.fillRect({ 0, 0, 1, 1 }, c.color);
        const double weight = ui::alphaOf(c.color) * 255.0;
        const ui::Argb expected = ui::argbFromChannels(255,
            referenceBlend(ui::redOf(c.color), ui::redOf(c.destination), weight),
            referenceBlend(ui::greenOf(c.color), ui::greenOf(c.destination), weight),
            referenceBlend(ui::blueOf(c.color), ui::blueOf(c.destination), weight));
        EXPECT_EQ(surface.pixel(0, 0), expected);
        // The second pixel lies outside the one-pixel rect and must be untouched.
        EXPECT_EQ(surface.pixel(1, 0), c.destination);
    }

    ui::Surface surface(1, 1, background);
    ui::Canvas canvas(surface);
    // With alpha 0, a is 0, so every channel keeps the destination value.
    canvas.fillRect({ 0, 0, 1, 1 }, 0x00FFFFFFu);
    EXPECT_EQ(surface.pixel(0, 0), background) << "a transparent fill changes nothing";
}

TEST(Canvas, TranslucentColourOverTransparentSurfaceComposesAlpha)
{
    ui::Surface surface(1, 1, 0x00000000u);
    ui::Canvas canvas(surface);
    canvas.fillRect({ 0, 0, 1, 1 }, 0x80FF0000u);
    // Over a fully transparent pixel, the source alpha comes through unchanged.
    EXPECT_EQ(ui::alphaOf(surface.pixel(0, 0)), 0x80);
    canvas.fillRect({ 0, 0, 1, 1 }, 0x80FF0000u);
    EXPECT_EQ(ui::alphaOf(surface.pixel(0, 0)), 0xC0) << "0.5 + 0.5 * (1 - 0.5), rounded";
}

TEST(Canvas, TranslucentColourOverTranslucentPixelsComposesStraightAlpha)
{
    // Straight (not premultiplied) source-over: alpha = as + ad (1 - as), and each colour
    // channel is (cs as + cd ad (1 - as)) / alpha, rounded to nearest; as is coverage x alpha.
    // A transparent pixel's colour has no weight at all.
    const struct {
        const char* name;
        ui::Argb destination;
        ui::Argb color;
        std::uint8_t coverage; // 255: a fill; anything less: a mask of that coverage
        // Worked example for half red over half blue: as = ad ≈ 0.502, so alpha ≈ 0.752 → 191.75 →
        // 0xC0. Red is 255 × 0.502 / 0.752 ≈ 170 = 0xAA, and blue is 255 × 0.25 / 0.752 ≈ 84.8 →
        // 0x55.
        ui::Argb expected;
    } cases[] = {
        { "half red over transparent", 0x00000000u, 0x80FF0000u, 255, 0x80FF0000u },
        { "over transparent white", 0x00FFFFFFu, 0x40336699u, 255, 0x40336699u },
        { "half red over half blue", 0x800000FFu, 0x80FF0000u, 255, 0xC0AA0055u },
        { "quarter black over quarter white", 0x40FFFFFFu, 0x40000000u, 255, 0x706D6D6Du },
        { "faint white over half black", 0x80000000u, 0x01FFFFFFu, 255, 0x80020202u },
        { "nearly opaque over half", 0x7FE0D0C0u, 0xFE102030u, 255, 0xFE102030u },
        { "opaque over translucent", 0xC0204060u, 0xFF80A0C0u, 255, 0xFF80A0C0u },
        { "half coverage over transparent", 0x00000000u, 0xFFFF0000u, 128, 0x80FF0000u },
        { "a mask over translucent", 0xC0204060u, 0xFF80A0C0u, 200, 0xF17090B0u },
        { "a mask of a translucent colour", 0x80FFFFFFu, 0x80000000u, 64, 0x90C6C6C6u },
        { "half coverage over faint", 0x10FF8000u, 0xFF0080FFu, 128, 0x880F80F0u },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Surface surface(2, 1, c.destination);
        ui::Canvas canvas(surface);
        // Full coverage goes through fillRect; any lower coverage uses a one-pixel mask of stride
        // 1 at (0, 0). Both paths are held to the same expected values.
        if (c.coverage == 255) {
            canvas.fillRect({ 0, 0, 1, 1 }, c.color);
        } else {
            const std::uint8_t coverage = c.coverage;
            canvas.drawMask({ 1, 1, 1, &coverage }, 0, 0, c.color);
        }
        // EXPECT_TRUE on == with a hand-built message prints both pixels in hex rather than in
        // decimal.
        EXPECT_TRUE(surface.pixel(0, 0) == c.expected)
            << std::hex << "0x" << surface.pixel(0, 0) << ", expected 0x" << c.expected;
        EXPECT_EQ(surface.pixel(1, 0), c.destination);
    }
}

TEST(Canvas, TranslucentBlendsMatchStraightAlphaOverEverywhere)
{
    // The same formula in floating point over a grid of colours and alphas. Alpha matches
    // exactly (its exact value is never a half); a colour channel may be 1 off where its
    // exact value is a half, which the floating-point form can round either way.
    const std::uint8_t levels[] = { 0, 1, 37, 128, 200, 254, 255 };
    for (const std::uint8_t destinationAlpha : levels) {
        for (const std::uint8_t sourceAlpha : levels) {
            // Source alpha 0 is skipped. Over a transparent destination the formula's alpha would
            // be 0, making each channel a division of 0 by 0.
            if (sourceAlpha == 0)
                continue;
            for (const std::uint8_t destinationChannel : levels) {
                for (const std::uint8_t sourceChannel : levels) {
                    // Red, green and blue are derived from one level in different ways, so they
                    // differ and a swapped channel would show.
                    const ui::Argb destination = ui::argbFromChannels(destinationAlpha,
                        destinationChannel, 255 - destinationChannel, destinationChannel / 2);
                    const ui::Argb color = ui::argbFromChannels(
                        sourceAlpha, sourceChannel, sourceChannel / 3, 255 - sourceChannel);
                    ui::Surface surface(1, 1, destination);
                    ui::Canvas canvas(surface);
                    canvas.fillRect({ 0, 0, 1, 1 }, color);
                    const ui::Argb actual = surface.pixel(0, 0);

                    const double as = sourceAlpha / 255.0;
                    const double ad = destinationAlpha / 255.0;
                    const double alpha = as + ad * (1.0 - as);
                    const auto blend = [&](int shift) {
                        const double cs = (color >> shift) & 0xFFu;
                        const double cd = (destination >> shift) & 0xFFu;
                        return (cs * as + cd * ad * (1.0 - as)) / alpha;
                    };
                    SCOPED_TRACE(testing::Message() << std::hex << "0x" << color << " over 0x"
                                                    << destination << ": 0x" << actual);
                    // Alpha must equal the exact value rounded half up. Each colour channel may
                    // sit up to 0.5, plus a small epsilon, from its exact value.
                    ASSERT_EQ(ui::alphaOf(actual), std::floor(alpha * 255.0 + 0.5));
                    ASSERT_NEAR(ui::redOf(actual), blend(16), 0.5 + 1e-9);
                    ASSERT_NEAR(ui::greenOf(actual), blend(8), 0.5 + 1e-9);
                    ASSERT_NEAR(ui::blueOf(actual), blend(0), 0.5 + 1e-9);
                }
            }
        }
    }
}

// The clip starts as the whole surface. Each pushClip intersects with the current clip, so { 5,
// -4, 20, 3 } inside { 2, 1, 8, 6 } becomes { 5, 1, 8, 3 }. popClip restores the clip before it,
// and clear paints only within the clip.
TEST(Canvas, ClipsNestAndPopBack)
{
    ui::Surface surface(10, 8, background);
    ui::Canvas canvas(surface);
    EXPECT_EQ(canvas.clip(), (ui::PixelRect { 0, 0, 10, 8 }));

    canvas.pushClip({ 2, 1, 8, 6 });
    canvas.pushClip({ 5, -4, 20, 3 });
    EXPECT_EQ(canvas.clip(), (ui::PixelRect { 5, 1, 8, 3 })) << "a clip narrows the one outside";
    canvas.clear(ink);
    EXPECT_TRUE(paintedExactly(surface, { 5, 1, 8, 3 }, ink, background));

    canvas.popClip();
    EXPECT_EQ(canvas.clip(), (ui::PixelRect { 2, 1, 8, 6 }));
    canvas.fillRect({ 0, 0, 10, 8 }, ink);
    EXPECT_TRUE(paintedExactly(surface, { 2, 1, 8, 6 }, ink, background));

    // A clip wholly off the surface intersects to an empty rect, and every draw through it is
    // dropped.
    canvas.pushClip({ 20, 20, 30, 30 });
    EXPECT_TRUE(canvas.clip().empty());
    canvas.clear(0xFFFFFFFFu);
    canvas.fillRect({ 0, 0, 10, 8 }, 0xFFFFFFFFu);
    canvas.popClip();
    // The second pop removes the first clip too, leaving the whole surface as the clip.
    canvas.popClip();
    EXPECT_TRUE(paintedExactly(surface, { 2, 1, 8, 6 }, ink, background))
        << "nothing drawn through an empty clip";
    canvas.clear(ink);
    EXPECT_TRUE(paintedExactly(surface, { 0, 0, 10, 8 }, ink, ink)) << "all clips popped";
}

TEST(Canvas, MaskBlendsByCoverageTimesAlpha)
{
    // Zero coverage leaves the pixel alone, full coverage of an opaque colour writes it
    // exactly, and anything between blends by coverage × alpha.
    const std::array<std::uint8_t, 6> coverage { 0, 1, 64, 128, 254, 255 };
    for (const ui::Argb color : { 0xFFF0E0D0u, 0x80F0E0D0u }) {
        SCOPED_TRACE(testing::Message() << "colour 0x" << std::hex << color);
        ui::Surface surface(6, 1, background);
        ui::Canvas canvas(surface);
        // One row with one pixel per coverage level, stored with a stride of 6.
        canvas.drawMask({ 6, 1, 6, coverage.data() }, 0, 0, color);
        for (int x = 0; x < 6; ++x) {
            SCOPED_TRACE(testing::Message() << "coverage " << int { coverage[std::size_t(x)] });
            // With alpha 0x80 and coverage 255, the weight is 32640, so a ≈ 0.502; with coverage 0
            // it is 0 and the background stays.
            const double weight
                = coverage[std::size_t(x)] * static_cast<double>(ui::alphaOf(color));
            const ui::Argb expected = ui::argbFromChannels(255,
                referenceBlend(ui::redOf(color), ui::redOf(background), weight),
                referenceBlend(ui::greenOf(color), ui::greenOf(background), weight),
                referenceBlend(ui::blueOf(color), ui::blueOf(background), weight));
            EXPECT_EQ(surface.pixel(x, 0), expected);
        }
        // Only for the opaque colour do the two ends pin exact values: coverage 0 leaves the
        // background, and coverage 255 writes the colour itself.
        if (ui::alphaOf(color) == 255) {
            EXPECT_EQ(surface.pixel(0, 0), background);
            EXPECT_EQ(surface.pixel(5, 0), color);
        }
    }
}

TEST(Canvas, MaskIsPlacedStridedAndClipped)
{
    // A 3 × 2 mask of full coverage, stored with a stride of 4 whose padding must not show.
    const std::array<std::uint8_t, 8> pixels { 255, 255, 255, 7, 255, 255, 255, 7 };
    const ui::CoverageMask mask { 3, 2, 4, pixels.data() };
    const struct {
        const char* name;
        int x;
        int y;
        ui::PixelRect clip;
        ui::PixelRect painted;
    } cases[] = {
        { "inside", 2, 1, { 0, 0, 6, 5 }, { 2, 1, 5, 3 } },
        { "off the top-left", -2, -1, { 0, 0, 6, 5 }, { 0, 0, 1, 1 } },
        { "off the bottom-right", 4, 4, { 0, 0, 6, 5 }, { 4, 4, 6, 5 } },
        { "clipped", 1, 1, { 2, 2, 6, 5 }, { 2, 2, 4, 3 } },
        { "far away", 1 << 30, 1 << 30, { 0, 0, 6, 5 }, {} },
        { "far before", -(1 << 30), 0, { 0, 0, 6, 5 }, {} },
    };
    // Placed at (-2, -1), only the mask's last column of its second row lands on the surface, at
    // (0, 0). The offsets near ±2^30 must paint nothing at all.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui::Surface surface(6, 5, background);
        ui::Canvas canvas(surface);
        // The pushed clip is intersected with the surface, so the mask is cut by both its position
        // and the clip.
        canvas.pushClip(c.clip);
        canvas.drawMask(mask, c.x, c.y, ink);
        EXPECT_TRUE(paintedExactly(surface, c.painted, ink, background));
    }
}
