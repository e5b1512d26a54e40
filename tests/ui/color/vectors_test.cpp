// The colour science against the published reference values in tests/data/light-schemes.json
// and light-schemes-sampled.json.
#include "tests/ui/color/reference_vectors.h"

#include <gtest/gtest.h>

namespace {

using ui::test::referenceEntries;
using ui::test::sampledReferenceEntries;

// Every per-seed test below loops over these entries, so this count is what stops an empty or
// short list from passing with nothing checked.
TEST(ReferenceVectors, CoverSixteenSeeds)
{
    // Guards the loops below against a truncated or emptied data file.
    ASSERT_EQ(referenceEntries().size(), 16u);
}

TEST(ReferenceVectors, SeedHctMatches)
{
    // Each entry goes through the same shared helper that the sampled set uses, so both data files
    // are held to one standard.
    for (const auto& entry : referenceEntries()) {
        ui::test::expectSeedHctMatches(entry);
    }
}

TEST(ReferenceVectors, PalettesMatchInHueChromaAndEveryTone)
{
    for (const auto& entry : referenceEntries()) {
        ui::test::expectPalettesMatch(entry);
    }
}

TEST(ReferenceVectors, EveryRoleMatches)
{
    for (const auto& entry : referenceEntries()) {
        ui::test::expectRolesMatch(entry);
    }
}

// Besides the 48 seeds, each entry's primary palette must carry 101 tone values, so the sampled
// test covers the whole tone range and not a handful of tones.
TEST(SampledReferenceVectors, CoverFortyEightSeedsWithThePrimaryAtEveryTone)
{
    ASSERT_EQ(sampledReferenceEntries().size(), 48u);
    for (const auto& entry : sampledReferenceEntries()) {
        // Streaming the seed into the failure message names the entry whose tone list is short.
        EXPECT_EQ(entry.at("tones").at("P").size(), 101u) << entry.at("seed");
    }
}

TEST(SampledReferenceVectors, MatchInSeedHctPalettesTonesAndRoles)
{
    // All three helpers run on each sampled entry, so one loop covers seed HCT, palettes and
    // roles, just as the three separate tests above do for the first file.
    for (const auto& entry : sampledReferenceEntries()) {
        ui::test::expectSeedHctMatches(entry);
        ui::test::expectPalettesMatch(entry);
        ui::test::expectRolesMatch(entry);
    }
}

} // namespace
