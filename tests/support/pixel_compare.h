// Pixel tests: compare two surfaces and leave PNGs behind when they differ.
#pragma once

#include "ui/paint/surface.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace ui::test {

/// Passes when both surfaces have the same size and no channel (alpha, red, green, blue) of any
/// pixel differs by more than `maxChannelDifference`. On failure it writes
/// UI_BINARY_DIR/test-failures/<name>-actual.png, -expected.png and -diff.png (the expected
/// image faded, with differing pixels in red, brighter for larger differences) and says how
/// many pixels differ, where the largest difference is, and where the images are.
/// Use: EXPECT_TRUE(ui::test::surfacesMatch("page-800x600", actual, expected, 1));
::testing::AssertionResult surfacesMatch(std::string_view name, const Surface& actual,
    const Surface& expected, int maxChannelDifference = 0);

/// Writes `surface` to UI_BINARY_DIR/test-failures/<name>.png (creating the folder) and
/// returns the path, for tests that want to show what they saw.
std::string writeTestImage(std::string_view name, const Surface& surface);

} // namespace ui::test
