// The light colour scheme: the role table, the application's seed and achromatic seeds.
#include "tests/ui/color/reference_vectors.h"
#include "ui/color/color_scheme.h"
#include "ui/color/core_palette.h"
#include "ui/color/hct.h"

#include <gtest/gtest.h>

namespace {

constexpr ui::Argb seedColor = 0xFF673AB7;

TEST(LightScheme, EachRoleTakesItsPaletteAndTone)
{
    // The palettes are built on their own from the same seed, so each role is checked against a
    // tone taken from the palette directly rather than through the scheme.
    const auto palettes = ui::makeCorePalette(seedColor);
    const auto scheme = ui::makeLightScheme(seedColor);
    const struct {
        const char* role;
        ui::Argb actual;
        ui::Argb expected;
    } cases[] = {
        { "primary", scheme.primary, palettes.primary.tone(40) },
        { "onPrimary", scheme.onPrimary, palettes.primary.tone(100) },
        { "primaryContainer", scheme.primaryContainer, palettes.primary.tone(90) },
        { "onPrimaryContainer", scheme.onPrimaryContainer, palettes.primary.tone(10) },
        { "secondary", scheme.secondary, palettes.secondary.tone(40) },
        { "onSecondary", scheme.onSecondary, palettes.secondary.tone(100) },
        { "secondaryContainer", scheme.secondaryContainer, palettes.secondary.tone(90) },
        { "onSecondaryContainer", scheme.onSecondaryContainer, palettes.secondary.tone(10) },
        { "tertiary", scheme.tertiary, palettes.tertiary.tone(40) },
        { "onTertiary", scheme.onTertiary, palettes.tertiary.tone(100) },
        { "tertiaryContainer", scheme.tertiaryContainer, palettes.tertiary.tone(90) },
        { "onTertiaryContainer", scheme.onTertiaryContainer, palettes.tertiary.tone(10) },
        { "error", scheme.error, palettes.error.tone(40) },
        { "onError", scheme.onError, palettes.error.tone(100) },
        { "errorContainer", scheme.errorContainer, palettes.error.tone(90) },
        { "onErrorContainer", scheme.onErrorContainer, palettes.error.tone(10) },
        { "background", scheme.background, palettes.neutral.tone(99) },
        { "onBackground", scheme.onBackground, palettes.neutral.tone(10) },
        { "surface", scheme.surface, palettes.neutral.tone(99) },
        { "onSurface", scheme.onSurface, palettes.neutral.tone(10) },
        { "surfaceVariant", scheme.surfaceVariant, palettes.neutralVariant.tone(90) },
        { "onSurfaceVariant", scheme.onSurfaceVariant, palettes.neutralVariant.tone(30) },
        { "outline", scheme.outline, palettes.neutralVariant.tone(50) },
        { "outlineVariant", scheme.outlineVariant, palettes.neutralVariant.tone(80) },
        { "shadow", scheme.shadow, palettes.neutral.tone(0) },
        { "scrim", scheme.scrim, palettes.neutral.tone(0) },
        { "inverseSurface", scheme.inverseSurface, palettes.neutral.tone(20) },
        { "inverseOnSurface", scheme.inverseOnSurface, palettes.neutral.tone(95) },
        { "inversePrimary", scheme.inversePrimary.value_or(0), palettes.primary.tone(80) },
    };
    // Comparing formatted strings makes a failure print both colours as 0xAARRGGBB; an absent
    // inversePrimary would appear as 0x00000000.
    for (const auto& c : cases) {
        EXPECT_EQ(ui::formatArgb(c.actual), ui::formatArgb(c.expected)) << c.role;
    }
}

TEST(LightScheme, TheApplicationSeedGivesItsTopBarAndSurface)
{
    const ui::ColorScheme scheme = ui::makeLightScheme(seedColor);
    ASSERT_TRUE(scheme.inversePrimary.has_value());
    // This is the primary palette's tone 80 for the application seed, the same colour the HCT
    // solver tests expect after chroma clipping.
    EXPECT_EQ(ui::formatArgb(*scheme.inversePrimary), "0xFFD3BBFF");
    EXPECT_EQ(ui::formatArgb(scheme.surface), "0xFFFFFBFF");
}

TEST(LightScheme, FromASeedEqualsFromItsCorePalette)
{
    // The seed overload solves the error roles once for all seeds; it must agree everywhere.
    for (const auto& entry : ui::test::referenceEntries()) {
        const ui::Argb seed = ui::test::parseReferenceColor(entry.at("seed"));
        // The comparison uses ColorScheme's operator==, which the equality test below shows covers
        // every role, inversePrimary included.
        EXPECT_TRUE(ui::makeLightScheme(seed) == ui::makeLightScheme(ui::makeCorePalette(seed)))
            << ui::formatArgb(seed);
    }
}

TEST(LightScheme, IgnoresSeedAlpha)
{
    // Alpha 0x00 and half alpha 0x80 must both yield the scheme of the opaque seed, so alpha plays
    // no part anywhere in the scheme.
    EXPECT_TRUE(ui::makeLightScheme(0x00673AB7) == ui::makeLightScheme(seedColor));
    EXPECT_TRUE(ui::makeLightScheme(0x80673AB7) == ui::makeLightScheme(seedColor));
}

TEST(LightScheme, EqualityLooksAtEveryRoleIncludingAnAbsentInversePrimary)
{
    const ui::ColorScheme scheme = ui::makeLightScheme(seedColor);
    ui::ColorScheme other = scheme;
    EXPECT_TRUE(other == scheme);
    // XOR with 1 flips the lowest blue bit of outlineVariant, a change of one unit in a single
    // channel, which equality must still detect.
    other.outlineVariant ^= 1;
    EXPECT_FALSE(other == scheme);
    other = scheme;
    // With inversePrimary reset, equality must compare whether the optional holds a value, not
    // only the colour it holds.
    other.inversePrimary.reset();
    EXPECT_FALSE(other == scheme);
}

TEST(LightScheme, AchromaticSeedsStillGiveAColouredPrimary)
{
    // Black, white and grey have (almost) no chroma; primary is raised to chroma 48 so that the
    // scheme still has a colour, while the neutrals stay near grey.
    for (const ui::Argb seed : { 0xFF000000u, 0xFFFFFFFFu, 0xFF808080u }) {
        SCOPED_TRACE(ui::formatArgb(seed));
        const ui::CorePalette palettes = ui::makeCorePalette(seed);
        // Exact 48 for all three seeds: each seed's chroma is below 48, so the floor applies in
        // full.
        EXPECT_EQ(palettes.primary.chroma(), 48.0);
        const ui::ColorScheme scheme = ui::makeLightScheme(palettes);
        const ui::Hct primary = ui::hctFromArgb(scheme.primary);
        // Primary is tone 40 of its palette, and half a unit of L* allows for 8-bit rounding of
        // the solved colour.
        EXPECT_NEAR(primary.tone, 40.0, 0.5);
        // Black's hue 0 reaches chroma 48 at tone 40; white's and grey's hue 209 only about 35.
        EXPECT_GT(primary.chroma, 30.0);
        // onSurface is neutral tone 10, whose palette chroma is only 4, so its measured chroma
        // stays under 5.
        EXPECT_LT(ui::hctFromArgb(scheme.onSurface).chroma, 5.0);
        // Tone 100 is white and tone 0 is black at any chroma, so these hold exactly whatever the
        // seed.
        EXPECT_EQ(scheme.onPrimary, 0xFFFFFFFFu);
        EXPECT_EQ(scheme.shadow, 0xFF000000u);
    }
}

TEST(Argb, FormatsAsUpperCaseHexWithAlpha)
{
    const struct {
        ui::Argb color;
        const char* expected;
    } cases[] = {
        { 0x00000000, "0x00000000" },
        { 0xFF673AB7, "0xFF673AB7" },
        { 0x0ABCDEF1, "0x0ABCDEF1" },
        { 0xFFFFFFFF, "0xFFFFFFFF" },
    };
    // Each value prints as "0x" plus eight upper-case hex digits, leading zeros included:
    // 0x0ABCDEF1 keeps its leading 0 and 0 prints as 0x00000000.
    for (const auto& c : cases) {
        EXPECT_EQ(ui::formatArgb(c.color), c.expected);
    }
}

} // namespace
