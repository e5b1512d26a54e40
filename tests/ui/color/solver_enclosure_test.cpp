// The HCT solver's enclosed search against its exact search: the same colour for every request.
//
// solveHct runs Newton's method on ranges that hold the exact search's values, with a fast pow,
// and falls back to the exact search (std::pow throughout) whenever a test might go either way.
// These tests compare the two directly: over every tone of the palettes of many seeds, over
// whole schemes, which go through the batched solver, and over random requests.
#include "ui/color/color_constants_p.h"
#include "ui/color/color_scheme.h"
#include "ui/color/core_palette.h"
#include "ui/color/hct_solver_p.h"
#include "ui/color/srgb.h"

#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <vector>

namespace {

/// Seeds spread over the whole RGB cube: every 24-bit colour at a stride, walked with a step
/// coprime to 2^24 so that no channel pattern repeats.
std::vector<ui::Argb> spreadSeeds(int count)
{
    std::vector<ui::Argb> seeds;
    const std::uint32_t step = (1u << 24) / static_cast<std::uint32_t>(count) | 1u;
    for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(count); ++i) {
        seeds.push_back(0xFF000000u | ((i * step * 2654435761u) & 0xFFFFFFu));
    }
    return seeds;
}

TEST(EnclosedSearch, GivesTheExactColourAtEveryToneOfManyPalettes)
{
    // The error palette is the same for every seed; checked once, below the loop.
    int mismatches = 0;
    const auto check = [&](ui::Argb seed, const char* name, const ui::TonalPalette& palette) {
        for (int tone = 0; tone <= 100 && mismatches < 10; ++tone) {
            const ui::Hct request = palette.hctAt(tone);
            const ui::Argb expected
                = ui::detail::solveHctExactly(request.hue, request.chroma, request.tone);
            const ui::Argb actual = ui::solveHct(request.hue, request.chroma, request.tone);
            if (actual != expected) {
                ++mismatches;
                ADD_FAILURE() << "seed " << ui::formatArgb(seed) << ", palette " << name << " tone "
                              << tone << ": " << ui::formatArgb(actual) << ", exactly "
                              << ui::formatArgb(expected);
            }
        }
    };
    for (const ui::Argb seed : spreadSeeds(1000)) {
        const ui::CorePalette palettes = ui::makeCorePalette(seed);
        check(seed, "P", palettes.primary);
        check(seed, "S", palettes.secondary);
        check(seed, "T", palettes.tertiary);
        check(seed, "N", palettes.neutral);
        check(seed, "NV", palettes.neutralVariant);
    }
    check(0xFF000000, "E", ui::makeCorePalette(0xFF000000).error);
}

TEST(EnclosedSearch, GivesTheExactRolesOfManySchemes)
{
    // Schemes solve their requests in a batch, two searches at a time.
    int mismatches = 0;
    for (const ui::Argb seed : spreadSeeds(25000)) {
        const ui::CorePalette palettes = ui::makeCorePalette(seed);
        const ui::ColorScheme scheme = ui::makeLightScheme(seed);
        const auto exactly = [](const ui::TonalPalette& palette, int tone) {
            const ui::Hct request = palette.hctAt(tone);
            return ui::detail::solveHctExactly(request.hue, request.chroma, request.tone);
        };
        const struct {
            const char* role;
            std::optional<ui::Argb> actual;
            ui::Argb expected;
        } cases[] = {
            { "primary", scheme.primary, exactly(palettes.primary, 40) },
            { "onPrimary", scheme.onPrimary, exactly(palettes.primary, 100) },
            { "primaryContainer", scheme.primaryContainer, exactly(palettes.primary, 90) },
            { "onPrimaryContainer", scheme.onPrimaryContainer, exactly(palettes.primary, 10) },
            { "inversePrimary", scheme.inversePrimary, exactly(palettes.primary, 80) },
            { "secondary", scheme.secondary, exactly(palettes.secondary, 40) },
            { "secondaryContainer", scheme.secondaryContainer, exactly(palettes.secondary, 90) },
            { "onSecondaryContainer", scheme.onSecondaryContainer,
                exactly(palettes.secondary, 10) },
            { "tertiary", scheme.tertiary, exactly(palettes.tertiary, 40) },
            { "tertiaryContainer", scheme.tertiaryContainer, exactly(palettes.tertiary, 90) },
            { "onTertiaryContainer", scheme.onTertiaryContainer, exactly(palettes.tertiary, 10) },
            { "surface", scheme.surface, exactly(palettes.neutral, 99) },
            { "onSurface", scheme.onSurface, exactly(palettes.neutral, 10) },
            { "inverseSurface", scheme.inverseSurface, exactly(palettes.neutral, 20) },
            { "inverseOnSurface", scheme.inverseOnSurface, exactly(palettes.neutral, 95) },
            { "surfaceVariant", scheme.surfaceVariant, exactly(palettes.neutralVariant, 90) },
            { "onSurfaceVariant", scheme.onSurfaceVariant, exactly(palettes.neutralVariant, 30) },
            { "outline", scheme.outline, exactly(palettes.neutralVariant, 50) },
            { "outlineVariant", scheme.outlineVariant, exactly(palettes.neutralVariant, 80) },
            { "error", scheme.error, exactly(palettes.error, 40) },
            { "errorContainer", scheme.errorContainer, exactly(palettes.error, 90) },
        };
        for (const auto& [role, actual, expected] : cases) {
            if (actual != expected && ++mismatches <= 10) {
                ADD_FAILURE() << "seed " << ui::formatArgb(seed) << ", " << role << ": "
                              << ui::formatArgb(actual.value_or(0)) << ", exactly "
                              << ui::formatArgb(expected);
            }
        }
    }
}

TEST(EnclosedSearch, GivesTheExactColourForRandomRequests)
{
    // Beyond palettes: any hue, chromas far past the gamut and tones between whole numbers,
    // where the enclosed search is sometimes unsure (a denominator near zero, a channel next to
    // a critical plane) and hands over to the exact one. One at a time and batched.
    std::mt19937_64 random(20251216);
    std::uniform_real_distribution<double> hue(-400.0, 800.0);
    std::uniform_real_distribution<double> chroma(0.0, 300.0);
    std::uniform_real_distribution<double> tone(-1.0, 101.0);
    std::vector<ui::Hct> requests;
    for (int i = 0; i < 30000; ++i) {
        requests.push_back({ hue(random), chroma(random), tone(random) });
    }
    std::vector<ui::Argb> batch(requests.size());
    ui::solveHcts(requests, batch);
    int mismatches = 0;
    for (std::size_t i = 0; i < requests.size() && mismatches < 10; ++i) {
        const ui::Hct& r = requests[i];
        const ui::Argb expected = ui::detail::solveHctExactly(r.hue, r.chroma, r.tone);
        const ui::Argb single = ui::solveHct(r.hue, r.chroma, r.tone);
        if (single != expected || batch[i] != expected) {
            ++mismatches;
            ADD_FAILURE() << "hue " << r.hue << " chroma " << r.chroma << " tone " << r.tone << ": "
                          << ui::formatArgb(single) << " (batch " << ui::formatArgb(batch[i])
                          << "), exactly " << ui::formatArgb(expected);
        }
    }
}

TEST(EnclosedSearch, ChannelOfARangeIsEveryValuesChannel)
{
    // Ranges placed ever closer to each critical plane, from either side and across it: a
    // channel, when given, must be delinearizeChannel's for the ends and the values between.
    const auto& planes = ui::detail::criticalPlanes();
    const double widths[] = { 0.0, 1e-15, 1e-12, 1e-10, 3e-9, 1e-7, 1e-4 };
    const double gaps[]
        = { -1e-3, -1e-6, -3e-9, -1.5e-9, -1e-12, 0.0, 1e-12, 1.5e-9, 3e-9, 1e-6, 1e-3 };
    for (const double plane : planes) {
        for (const double gap : gaps) {
            for (const double width : widths) {
                // A range whose lower end is `gap` (relative) from the plane.
                const double low = plane * (1.0 + gap);
                const double high = low * (1.0 + width);
                const int channel = ui::detail::channelOfRange(low, high);
                if (channel < 0) {
                    continue;
                }
                for (int k = 0; k <= 4; ++k) {
                    const double x = k == 4 ? high : low + (high - low) * k / 4.0;
                    ASSERT_EQ(ui::delinearizeChannel(x), channel)
                        << "range [" << low << ", " << high << "], x = " << x;
                }
                ASSERT_EQ(ui::delinearizeChannel(std::nextafter(high, 0.0)), channel);
            }
        }
        // A range that holds the plane has no single channel.
        EXPECT_EQ(ui::detail::channelOfRange(plane * (1.0 - 1e-6), plane * (1.0 + 1e-6)), -1);
    }
    // The edges of the domain: tiny values are channel 0; beyond 2^7, negative or reversed,
    // none.
    EXPECT_EQ(ui::detail::channelOfRange(0.0, 0.0), 0);
    EXPECT_EQ(ui::detail::channelOfRange(0.0, 0.005), 0);
    EXPECT_EQ(ui::detail::channelOfRange(0.0, planes[0] * 0.999), 0);
    EXPECT_EQ(ui::detail::channelOfRange(100.0, 100.01), 255);
    EXPECT_EQ(ui::detail::channelOfRange(-1e-300, 0.0), -1);
    EXPECT_EQ(ui::detail::channelOfRange(2.0, 1.0), -1);
    EXPECT_EQ(ui::detail::channelOfRange(100.0, 200.0), -1);
    EXPECT_EQ(ui::detail::channelOfRange(std::nan(""), 1.0), -1);
}

} // namespace
