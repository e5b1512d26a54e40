// The colour science against the published reference values in tests/data/light-schemes.json.
#include "tests/ui/color/reference_vectors.h"
#include "ui/color/color_scheme.h"
#include "ui/color/core_palette.h"
#include "ui/color/hct.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

using ui::test::parseReferenceColor;
using ui::test::referenceEntries;

// The reference doubles were printed with 17 significant digits from the same double-precision
// formulas; 1e-9 leaves room for the last-bit differences of libm's pow, cbrt and atan2.
constexpr double doubleTolerance = 1e-9;

const ui::TonalPalette& paletteByKey(const ui::CorePalette& palettes, const std::string& key)
{
    const std::map<std::string, const ui::TonalPalette*> byKey {
        { "P", &palettes.primary },
        { "S", &palettes.secondary },
        { "T", &palettes.tertiary },
        { "N", &palettes.neutral },
        { "NV", &palettes.neutralVariant },
        { "E", &palettes.error },
    };
    return *byKey.at(key);
}

std::map<std::string, ui::Argb, std::less<>> rolesByName(const ui::ColorScheme& scheme)
{
    std::map<std::string, ui::Argb, std::less<>> byName;
    for (const auto& role : ui::namedRoles(scheme))
        byName.emplace(role.name, role.color.value_or(0));
    return byName;
}
TEST(ReferenceVectors, CoverSixteenSeeds)
{
    // Guards the loops below against a truncated or emptied data file.
    ASSERT_EQ(referenceEntries().size(), 16u);
}

TEST(ReferenceVectors, SeedHctMatches)
{
    for (const auto& entry : referenceEntries()) {
        const std::string seed = entry.at("seed");
        SCOPED_TRACE("seed " + seed);
        const ui::Hct hct = ui::hctFromArgb(parseReferenceColor(entry.at("seed")));
        const auto& expected = entry.at("hct");
        EXPECT_NEAR(hct.hue, expected.at("hue").get<double>(), doubleTolerance);
        EXPECT_NEAR(hct.chroma, expected.at("chroma").get<double>(), doubleTolerance);
        EXPECT_NEAR(hct.tone, expected.at("tone").get<double>(), doubleTolerance);
    }
}

TEST(ReferenceVectors, PalettesMatchInHueChromaAndEveryTone)
{
    for (const auto& entry : referenceEntries()) {
        const std::string seed = entry.at("seed");
        const ui::CorePalette palettes = ui::makeCorePalette(parseReferenceColor(entry.at("seed")));
        for (const auto& [key, expected] : entry.at("palettes").items()) {
            SCOPED_TRACE("seed " + seed + ", palette " + key);
            const ui::TonalPalette& palette = paletteByKey(palettes, key);
            EXPECT_NEAR(palette.hue(), expected.at("hue").get<double>(), doubleTolerance);
            EXPECT_NEAR(palette.chroma(), expected.at("chroma").get<double>(), doubleTolerance);
        }
        for (const auto& [key, tones] : entry.at("tones").items()) {
            const ui::TonalPalette& palette = paletteByKey(palettes, key);
            for (const auto& [tone, expected] : tones.items()) {
                const ui::Argb actual = palette.tone(std::stoi(tone));
                EXPECT_EQ(ui::formatArgb(actual), ui::formatArgb(parseReferenceColor(expected)))
                    << "seed " << seed << ", palette " << key << " tone " << tone;
            }
        }
    }
}

TEST(ReferenceVectors, EveryRoleMatches)
{
    for (const auto& entry : referenceEntries()) {
        const std::string seed = entry.at("seed");
        const ui::ColorScheme scheme = ui::makeLightScheme(parseReferenceColor(entry.at("seed")));
        ASSERT_TRUE(scheme.inversePrimary.has_value()) << "seed " << seed;
        const auto actual = rolesByName(scheme);
        ASSERT_EQ(entry.at("roles").size(), actual.size()) << "seed " << seed;
        for (const auto& [role, expected] : entry.at("roles").items()) {
            ASSERT_TRUE(actual.count(role)) << "seed " << seed << ": unknown role " << role;
            EXPECT_EQ(
                ui::formatArgb(actual.at(role)), ui::formatArgb(parseReferenceColor(expected)))
                << "seed " << seed << ", role " << role;
        }
    }
}

} // namespace
