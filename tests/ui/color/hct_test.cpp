// sRGB transfer, CIE lightness and the HCT solver: invariants over a grid of requests.
#include "ui/color/hct.h"
#include "ui/color/srgb.h"

#include <cmath>
#include <gtest/gtest.h>
#include <initializer_list>

namespace {

// The hue difference in degrees, -180..180.
double hueDistance(double a, double b) { return std::remainder(a - b, 360.0); }

bool touchesGamutSurface(ui::Argb color)
{
    for (const int channel : { ui::redOf(color), ui::greenOf(color), ui::blueOf(color) }) {
        if (channel == 0 || channel == 255) {
            return true;
        }
    }
    return false;
}

TEST(SrgbTransfer, EveryChannelSurvivesTheRoundTrip)
{
    for (int channel = 0; channel <= 255; ++channel) {
        const auto value = static_cast<std::uint8_t>(channel);
        EXPECT_EQ(ui::delinearizeChannel(ui::linearizeChannel(value)), value) << channel;
    }
}

TEST(SrgbTransfer, OutOfRangeAndNanClampToTheEnds)
{
    EXPECT_EQ(ui::delinearizeChannel(-5.0), 0);
    EXPECT_EQ(ui::delinearizeChannel(100.01), 255);
    EXPECT_EQ(ui::delinearizeChannel(1e9), 255);
    EXPECT_EQ(ui::delinearizeChannel(std::nan("")), 0);
}

TEST(Lstar, LuminanceRoundTripsOnBothSidesOfTheLinearSegment)
{
    // L* 8 is where the cube-root curve meets the linear segment near black.
    for (const double lstar : { 0.0, 0.5, 7.999, 8.0, 8.001, 36.6, 50.0, 99.0, 100.0 }) {
        EXPECT_NEAR(ui::lstarFromY(ui::yFromLstar(lstar)), lstar, 1e-9) << lstar;
    }
    EXPECT_NEAR(ui::yFromLstar(50.0), 18.418651851, 1e-9);
}

TEST(Hct, BlackAndWhiteHaveTheirKnownAppearance)
{
    const ui::Hct black = ui::hctFromArgb(0xFF000000);
    EXPECT_EQ(black.hue, 0.0);
    EXPECT_EQ(black.chroma, 0.0);
    EXPECT_EQ(black.tone, 0.0);

    // Under HCT's viewing conditions white is not neutral: it keeps a little chroma.
    const ui::Hct white = ui::hctFromArgb(0xFFFFFFFF);
    EXPECT_NEAR(white.hue, 209.49, 0.01);
    EXPECT_NEAR(white.chroma, 2.87, 0.01);
    EXPECT_NEAR(white.tone, 100.0, 1e-9);
}

TEST(Hct, IgnoresAlpha)
{
    const ui::Hct opaque = ui::hctFromArgb(0xFF673AB7);
    const ui::Hct transparent = ui::hctFromArgb(0x00673AB7);
    EXPECT_EQ(opaque.hue, transparent.hue);
    EXPECT_EQ(opaque.chroma, transparent.chroma);
    EXPECT_EQ(opaque.tone, transparent.tone);
}

TEST(HctSolver, KeepsTheAskedTone)
{
    // Half a unit of L*: more than one 8-bit step moves lightness anywhere in the gamut.
    for (double hue = 0.0; hue < 360.0; hue += 7.5) {
        for (const double chroma : { 5.0, 20.0, 40.0, 80.0, 120.0, 200.0 }) {
            for (int tone = 1; tone <= 99; tone += 2) {
                const ui::Argb color = ui::solveHct(hue, chroma, tone);
                EXPECT_NEAR(ui::lstarFromArgb(color), tone, 0.5)
                    << "hue " << hue << " chroma " << chroma << " tone " << tone << ": "
                    << ui::formatArgb(color);
            }
        }
    }
}

TEST(HctSolver, ReachableRequestsKeepHueAndChroma)
{
    // 8-bit rounding moves chroma by under 1 and, from chroma 20 up, hue by under 3 degrees.
    int reachable = 0;
    for (double hue = 0.0; hue < 360.0; hue += 15.0) {
        for (const double chroma : { 20.0, 40.0, 60.0 }) {
            for (int tone = 10; tone <= 90; tone += 5) {
                const ui::Hct solved = ui::hctFromArgb(ui::solveHct(hue, chroma, tone));
                if (solved.chroma < chroma - 1.0) {
                    continue; // out of gamut: the boundary tests cover it
                }
                ++reachable;
                EXPECT_NEAR(solved.chroma, chroma, 1.0)
                    << "hue " << hue << " chroma " << chroma << " tone " << tone;
                EXPECT_NEAR(hueDistance(solved.hue, hue), 0.0, 3.0)
                    << "hue " << hue << " chroma " << chroma << " tone " << tone;
            }
        }
    }
    // Most of this grid is inside the sRGB gamut; a solver that always clipped would skip it.
    EXPECT_GT(reachable, 500);
}

TEST(HctSolver, UnreachableChromaLandsOnTheGamutBoundary)
{
    // No sRGB colour has CAM16 chroma above about 114, so 150 and 400 are both out of reach.
    for (double hue = 0.0; hue < 360.0; hue += 5.0) {
        for (int tone = 2; tone <= 98; tone += 4) {
            const ui::Argb boundary = ui::solveHct(hue, 150.0, tone);
            EXPECT_EQ(ui::formatArgb(boundary), ui::formatArgb(ui::solveHct(hue, 400.0, tone)))
                << "hue " << hue << " tone " << tone;
            EXPECT_TRUE(touchesGamutSurface(boundary))
                << "hue " << hue << " tone " << tone << ": " << ui::formatArgb(boundary);
            if (tone >= 10 && tone <= 90) {
                EXPECT_NEAR(hueDistance(ui::hctFromArgb(boundary).hue, hue), 0.0, 3.0)
                    << "hue " << hue << " tone " << tone;
            }
        }
    }
}

TEST(HctSolver, TheTopBarColourIsClippedToTheReachableChroma)
{
    // Primary tone 80 of the application's seed: chroma 63.15 asked, about 37.3 reachable.
    const ui::Hct seed = ui::hctFromArgb(0xFF673AB7);
    const ui::Argb color = ui::solveHct(seed.hue, seed.chroma, 80.0);
    EXPECT_EQ(ui::formatArgb(color), "0xFFD3BBFF");
    EXPECT_NEAR(ui::hctFromArgb(color).chroma, 37.3, 0.05);
    EXPECT_EQ(color, ui::solveHct(seed.hue, 100.0, 80.0));
}

TEST(HctSolver, GreysAtTheEdges)
{
    const struct {
        const char* name;
        double hue;
        double chroma;
        double tone;
        ui::Argb expected;
    } cases[] = {
        { "tone 0 is black at any chroma", 120.0, 80.0, 0.0, 0xFF000000 },
        { "tone 100 is white at any chroma", 120.0, 80.0, 100.0, 0xFFFFFFFF },
        { "below tone 0 is black", 120.0, 80.0, -5.0, 0xFF000000 },
        { "above tone 100 is white", 120.0, 80.0, 105.0, 0xFFFFFFFF },
        { "no chroma is the grey of the tone", 120.0, 0.0, 50.0, ui::argbFromLstar(50.0) },
        { "negative chroma is grey too", 120.0, -3.0, 50.0, ui::argbFromLstar(50.0) },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::formatArgb(ui::solveHct(c.hue, c.chroma, c.tone)), ui::formatArgb(c.expected))
            << c.name;
    }
    const ui::Argb grey = ui::argbFromLstar(50.0);
    EXPECT_TRUE(ui::redOf(grey) == ui::greenOf(grey) && ui::greenOf(grey) == ui::blueOf(grey));
    EXPECT_NEAR(ui::lstarFromArgb(grey), 50.0, 0.5);
}

TEST(HctSolver, HueWrapsAroundTheCircle)
{
    for (const double hue : { 0.0, 10.0, 302.38, 359.5 }) {
        const ui::Argb color = ui::solveHct(hue, 40.0, 50.0);
        EXPECT_EQ(ui::solveHct(hue + 360.0, 40.0, 50.0), color) << hue;
        EXPECT_EQ(ui::solveHct(hue - 360.0, 40.0, 50.0), color) << hue;
        EXPECT_EQ(ui::solveHct(hue + 720.0, 40.0, 50.0), color) << hue;
    }
}

} // namespace
