// Tonal and core palettes: the chroma cap, the cache and the hue rules.
#include "tests/ui/color/reference_vectors.h"
#include "ui/color/core_palette.h"
#include "ui/color/hct.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Seeds of every kind: the reference seeds, plus hues near the wrap of the tertiary palette.
std::vector<ui::Argb> sampleSeeds()
{
    // The reference seeds come first, in file order; the five literals after them add the vivid
    // green of the cap test, more chromatic seeds and one seed with alpha 0x80, so every palette
    // test also meets a seed that is not opaque.
    std::vector<ui::Argb> seeds;
    // referenceEntries throws when light-schemes.json cannot be read, so every test built on these
    // seeds fails rather than running on the five literals alone.
    for (const auto& entry : ui::test::referenceEntries()) {
        seeds.push_back(ui::test::parseReferenceColor(entry.at("seed")));
    }
    seeds.insert(seeds.end(), { 0xFF14C560, 0xFFE91E63, 0xFF9C27B0, 0xFF3F51B5, 0x80123456 });
    return seeds;
}

TEST(TonalPalette, CapsChromaFromTone90AndOnlyThere)
{
    // A vivid green whose tones near white change with the cap: 0xFFAFF3B7 with it, 0xFF66FF92
    // without.
    const ui::Hct seed = ui::hctFromArgb(0xFF14C560);
    // With chroma 40 or less the cap would change nothing and the two tone-90 colours below could
    // not differ, so the test stops here instead of passing vacuously.
    ASSERT_GT(seed.chroma, 40.0);
    const ui::TonalPalette palette(seed.hue, seed.chroma);
    EXPECT_EQ(ui::formatArgb(palette.tone(90)), "0xFFAFF3B7");
    EXPECT_EQ(ui::formatArgb(ui::solveHct(seed.hue, seed.chroma, 90.0)), "0xFF66FF92");
    // Tone 89 must use the seed's full chroma and tone 90 must use 40, which pins the cap to start
    // exactly at tone 90 and not one step either side.
    for (int tone = 0; tone <= 100; ++tone) {
        const double chroma = tone >= 90 ? 40.0 : seed.chroma;
        EXPECT_EQ(palette.tone(tone), ui::solveHct(seed.hue, chroma, tone)) << "tone " << tone;
    }
}

TEST(TonalPalette, ChromaBelowTheCapIsKeptAtLightTones)
{
    // Chroma 24 is under the cap of 40, so the light tones must be solved with 24 itself: the cap
    // only lowers chroma and never raises it.
    const ui::TonalPalette palette(200.0, 24.0);
    for (const int tone : { 90, 95, 99 }) {
        EXPECT_EQ(palette.tone(tone), ui::solveHct(200.0, 24.0, tone)) << "tone " << tone;
    }
}

TEST(TonalPalette, CachedTonesDoNotDependOnTheOrderAsked)
{
    const ui::TonalPalette ascending(302.38, 63.15);
    // This palette fills its cache from tone 100 down before any comparison, while the other is
    // asked in rising order; a cached tone that depended on which tones were solved before it
    // would make the two disagree.
    const ui::TonalPalette descending(302.38, 63.15);
    for (int tone = 100; tone >= 0; --tone) {
        descending.tone(tone);
    }
    for (int tone = 0; tone <= 100; ++tone) {
        const ui::Argb first = ascending.tone(tone);
        // The second call is served from the cache and must return the same colour as the first.
        EXPECT_EQ(ascending.tone(tone), first) << "tone " << tone << " asked again";
        EXPECT_EQ(descending.tone(tone), first) << "tone " << tone;
    }
}

TEST(CorePalette, ErrorPaletteIsTheSameForEverySeed)
{
    const ui::CorePalette reference = ui::makeCorePalette(0xFF673AB7);
    for (const ui::Argb seed : sampleSeeds()) {
        const ui::CorePalette palettes = ui::makeCorePalette(seed);
        SCOPED_TRACE(ui::formatArgb(seed));
        // Exact equality: the error palette's hue and chroma are fixed values, not derived from
        // the seed in any way.
        EXPECT_EQ(palettes.error.hue(), 25.0);
        EXPECT_EQ(palettes.error.chroma(), 84.0);
        for (const int tone : { 10, 40, 90, 100 }) {
            EXPECT_EQ(palettes.error.tone(tone), reference.error.tone(tone)) << "tone " << tone;
        }
    }
}

TEST(CorePalette, PalettesTakeTheSeedHue)
{
    for (const ui::Argb seed : sampleSeeds()) {
        const ui::Hct hct = ui::hctFromArgb(seed);
        const ui::CorePalette palettes = ui::makeCorePalette(seed);
        SCOPED_TRACE(ui::formatArgb(seed));
        // Exact equality: these four palettes keep the seed's hue as computed by hctFromArgb, with
        // no rounding or wrapping.
        EXPECT_EQ(palettes.primary.hue(), hct.hue);
        EXPECT_EQ(palettes.secondary.hue(), hct.hue);
        EXPECT_EQ(palettes.neutral.hue(), hct.hue);
        EXPECT_EQ(palettes.neutralVariant.hue(), hct.hue);

        // Tertiary is 60 degrees on, brought back into [0, 360) past the wrap.
        const double tertiary = palettes.tertiary.hue();
        EXPECT_GE(tertiary, 0.0);
        EXPECT_LT(tertiary, 360.0);
        // Worked example: seed hue 330 gives 330 + 60 - 360 = 30, while seed hue 100 gives 160
        // with nothing subtracted.
        EXPECT_NEAR(tertiary, hct.hue + 60.0 - (hct.hue >= 300.0 ? 360.0 : 0.0), 1e-9);

        // Primary chroma is the seed's chroma raised to at least 48, so a chroma of 63.15 stays
        // while a grey seed's near-zero chroma becomes 48; the other four chromas are constants.
        EXPECT_EQ(palettes.primary.chroma(), std::max(hct.chroma, 48.0));
        EXPECT_EQ(palettes.secondary.chroma(), 16.0);
        EXPECT_EQ(palettes.tertiary.chroma(), 24.0);
        EXPECT_EQ(palettes.neutral.chroma(), 4.0);
        EXPECT_EQ(palettes.neutralVariant.chroma(), 8.0);
    }
}

} // namespace
