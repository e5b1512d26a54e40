// Loads the reference colour values in tests/data and checks the colour science against them.
#include "tests/ui/color/reference_vectors.h"

#include "ui/color/color_scheme.h"
#include "ui/color/core_palette.h"
#include "ui/color/hct.h"

#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <stdexcept>

namespace ui::test {

namespace {

// The reference doubles were printed with 17 significant digits from the same double-precision
// formulas; 1e-9 leaves room for the last-bit differences of libm's pow, cbrt and atan2.
constexpr double doubleTolerance = 1e-9;

nlohmann::json loadEntries(const std::string& fileName)
{
    // UI_TEST_DATA_DIR must expand to a string literal, since it is joined to "/" by literal
    // concatenation before + fileName builds the std::string.
    const std::string path = UI_TEST_DATA_DIR "/" + fileName;
    std::ifstream file(path);
    if (!file) {
        throw std::runtime_error("cannot open " + path + ": the reference colours are missing");
    }
    // parse throws on malformed JSON and at throws when there is no "entries" key, so a broken
    // file fails the test just as a missing one does.
    return nlohmann::json::parse(file).at("entries");
}

// The returned reference points into `palettes` and is valid only while that CorePalette lives; an
// unknown key makes at throw std::out_of_range, failing the calling test.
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
    // A role without a colour is stored as 0, and emplace keeps only the first of any repeated
    // name, which would shrink the map and fail the size check in expectRolesMatch.
    for (const auto& role : ui::namedRoles(scheme))
        byName.emplace(role.name, role.color.value_or(0));
    return byName;
}

} // namespace

const nlohmann::json& referenceEntries()
{
    // The function-local static is parsed on the first call only; if loadEntries throws, nothing
    // is stored and the next call tries the file again.
    static const nlohmann::json entries = loadEntries("light-schemes.json");
    return entries;
}

const nlohmann::json& sampledReferenceEntries()
{
    // Same once-only load as referenceEntries, from the sampled file.
    static const nlohmann::json entries = loadEntries("light-schemes-sampled.json");
    return entries;
}

std::uint32_t parseReferenceColor(const nlohmann::json& value)
{
    const std::string text = value.get<std::string>();
    // Only "0x" followed by eight characters passes: "0xFF673AB7" is accepted, while "FF673AB7" or
    // "0x673AB7" throw; eight hex digits always fit the 32-bit result.
    if (text.size() != 10 || text.compare(0, 2, "0x") != 0) {
        throw std::runtime_error("reference colour \"" + text + "\" is not written 0xAARRGGBB");
    }
    return static_cast<std::uint32_t>(std::stoul(text.substr(2), nullptr, 16));
}

void expectSeedHctMatches(const nlohmann::json& entry)
{
    // The seed text serves only the trace message; the colour itself is parsed again from the JSON
    // value below.
    const std::string seed = entry.at("seed");
    SCOPED_TRACE("seed " + seed);
    const ui::Hct hct = ui::hctFromArgb(parseReferenceColor(entry.at("seed")));
    const auto& expected = entry.at("hct");
    EXPECT_NEAR(hct.hue, expected.at("hue").get<double>(), doubleTolerance);
    EXPECT_NEAR(hct.chroma, expected.at("chroma").get<double>(), doubleTolerance);
    EXPECT_NEAR(hct.tone, expected.at("tone").get<double>(), doubleTolerance);
}

void expectPalettesMatch(const nlohmann::json& entry)
{
    const std::string seed = entry.at("seed");
    const ui::CorePalette palettes = ui::makeCorePalette(parseReferenceColor(entry.at("seed")));
    // Each palette gets its own SCOPED_TRACE, so a failing hue or chroma names both the seed and
    // the palette key.
    for (const auto& [key, expected] : entry.at("palettes").items()) {
        SCOPED_TRACE("seed " + seed + ", palette " + key);
        const ui::TonalPalette& palette = paletteByKey(palettes, key);
        EXPECT_NEAR(palette.hue(), expected.at("hue").get<double>(), doubleTolerance);
        EXPECT_NEAR(palette.chroma(), expected.at("chroma").get<double>(), doubleTolerance);
    }
    for (const auto& [key, tones] : entry.at("tones").items()) {
        const ui::TonalPalette& palette = paletteByKey(palettes, key);
        for (const auto& [tone, expected] : tones.items()) {
            // JSON object keys are strings, so a tone written "40" is converted with stoi before
            // the palette is asked for it.
            const ui::Argb actual = palette.tone(std::stoi(tone));
            EXPECT_EQ(ui::formatArgb(actual), ui::formatArgb(parseReferenceColor(expected)))
                << "seed " << seed << ", palette " << key << " tone " << tone;
        }
    }
}

void expectRolesMatch(const nlohmann::json& entry)
{
    const std::string seed = entry.at("seed");
    const ui::ColorScheme scheme = ui::makeLightScheme(parseReferenceColor(entry.at("seed")));
    // ASSERT returns from this helper only, not from the calling test; without inversePrimary,
    // rolesByName would record 0 and the role comparisons would be misleading.
    ASSERT_TRUE(scheme.inversePrimary.has_value()) << "seed " << seed;
    const auto actual = rolesByName(scheme);
    // Equal sizes plus every reference role being found means the scheme has exactly the
    // reference's roles, since the map's names are unique.
    ASSERT_EQ(entry.at("roles").size(), actual.size()) << "seed " << seed;
    for (const auto& [role, expected] : entry.at("roles").items()) {
        // count is 0 or 1 here; stopping on 0 keeps at from throwing on an unknown role.
        ASSERT_TRUE(actual.count(role)) << "seed " << seed << ": unknown role " << role;
        EXPECT_EQ(ui::formatArgb(actual.at(role)), ui::formatArgb(parseReferenceColor(expected)))
            << "seed " << seed << ", role " << role;
    }
}

} // namespace ui::test
