// Whole frames against the committed baselines in tests/golden/page (see tools/rebaseline).
#include "tests/app/page_fixture.h"
#include "tests/support/pixel_compare.h"
#include "ui/paint/png.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(HomePageGolden, FramesMatchTheBaselines)
{
    // Each baseline's name sets the metrics and desktop settings of a fresh render, and that
    // render is compared with the baseline's PNG.
    const int compared = app::test::forEachPageBaseline("page", "png",
        [](const std::string& path, const ui::WindowMetrics& metrics,
            const ui::DesktopSettings& settings) {
            const auto page = app::test::renderPage(metrics, settings);
            const ui::Surface expected = ui::readPngFile(path);
            // The label carries the baseline's file name, so a mismatch report says which frame
            // differed.
            EXPECT_TRUE(
                ui::test::surfacesMatch("golden-" + std::filesystem::path(path).filename().string(),
                    page.surface, expected, 0))
                << "if the change is intended, run tools/rebaseline and say why in the commit";
        });
    // With no matching files the lambda never runs and nothing is checked, so an empty or misnamed
    // folder must fail here.
    EXPECT_GE(compared, 1) << "no baselines in tests/golden/page";
}

} // namespace
