// The pixel-comparison helper: its tolerance, its message, and the images it leaves behind.
#include "tests/support/pixel_compare.h"
#include "ui/paint/png.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

// surfacesMatch writes its images on failure to a test-failures folder under the build directory,
// named after the comparison plus a suffix.
std::filesystem::path failureImage(const std::string& name)
{
    return std::filesystem::path(UI_BINARY_DIR) / "test-failures" / (name + ".png");
}

} // namespace

// Blue 0x82 against 0x80 differs by 2: it passes with tolerance 2 and fails with 0, so the
// tolerance is inclusive.
TEST(SurfacesMatch, PassesWithinTheToleranceAndFailsBeyondIt)
{
    const ui::Surface expected(4, 3, 0xFF808080u);
    ui::Surface actual = expected;
    actual.setPixel(2, 1, 0xFF808082u);
    EXPECT_TRUE(ui::test::surfacesMatch("within-tolerance", actual, expected, 2));
    EXPECT_FALSE(ui::test::surfacesMatch("no-tolerance", actual, expected, 0));

    actual.setPixel(0, 0, 0x7F808080u); // alpha counts too
    // Alpha 0x7F against 0xFF differs far beyond the tolerance even though the colour channels
    // match.
    EXPECT_FALSE(ui::test::surfacesMatch("alpha-differs", actual, expected, 2));
}

TEST(SurfacesMatch, FailureSaysWhereAndWritesTheImages)
{
    const std::string name = "pixel-compare-self-test";
    // Old images are removed first, so the reads below can only succeed on files this run wrote.
    for (const char* suffix : { "-actual", "-expected", "-diff" })
        std::filesystem::remove(failureImage(name + suffix));

    const ui::Surface expected(5, 4, 0xFFFFFFFFu);
    ui::Surface actual = expected;
    actual.setPixel(3, 2, 0xFFFF00FFu);
    actual.setPixel(1, 1, 0xFFFFF0FFu);
    // At tolerance 1, both changed pixels fail: (3, 2) has green 0x00 against 0xFF and (1, 1) has
    // green 0xF0 against 0xFF. That gives 2 of the 5 × 4 = 20 pixels.
    const ::testing::AssertionResult result = ui::test::surfacesMatch(name, actual, expected, 1);
    ASSERT_FALSE(result);
    const std::string message = result.message();
    EXPECT_NE(message.find("2 of 20 pixels"), std::string::npos) << message;
    EXPECT_NE(message.find("(3, 2)"), std::string::npos) << message;
    EXPECT_NE(message.find("0xFFFF00FF"), std::string::npos) << message;

    EXPECT_EQ(ui::readPngFile(failureImage(name + "-actual").string()), actual);
    EXPECT_EQ(ui::readPngFile(failureImage(name + "-expected").string()), expected);
    const ui::Surface diff = ui::readPngFile(failureImage(name + "-diff").string());
    // Red is told apart through green: a differing pixel has green 0 in the diff image, and a
    // matching pixel does not.
    EXPECT_EQ(ui::greenOf(diff.pixel(3, 2)), 0) << "a differing pixel is red";
    EXPECT_NE(ui::greenOf(diff.pixel(0, 0)), 0) << "a matching pixel is not";
}

TEST(SurfacesMatch, DifferentSizesFail)
{
    // Sizes of 3 by 2 and 2 by 3 hold the same number of pixels, so only a size check catches
    // them. The message names the actual surface's size, and the tolerance is left at its default.
    const ::testing::AssertionResult result = ui::test::surfacesMatch(
        "size-differs", ui::Surface(3, 2, 0xFF000000u), ui::Surface(2, 3, 0xFF000000u));
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("3 x 2"), std::string::npos) << result.message();
}
