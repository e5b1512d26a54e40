// Whole frames against the committed baselines in tests/golden/page (see tools/rebaseline).
#include "tests/app/page_fixture.h"
#include "tests/support/pixel_compare.h"
#include "ui/paint/png.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

TEST(HomePageGolden, FramesMatchTheBaselines)
{
    // Names say what they show: page-<width>x<height>@<scale>[-dark].png, in logical pixels.
    const std::regex name(R"(page-(\d+)x(\d+)@([0-9.]+)(-dark)?\.png)");
    const std::filesystem::path folder = std::filesystem::path(UI_GOLDEN_DIR) / "page";
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        std::smatch match;
        if (!std::regex_match(file, match, name))
            continue;
        SCOPED_TRACE(file);
        const auto appearance = match[4].matched ? ui::Appearance::Dark : ui::Appearance::Light;
        const auto page = app::test::renderPage(ui::WindowMetrics::fromLogical(
            std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), appearance));
        const ui::Surface expected = ui::readPngFile(entry.path().string());
        EXPECT_TRUE(ui::test::surfacesMatch("golden-" + file, page.surface, expected, 0))
            << "if the change is intended, run tools/rebaseline and say why in the commit";
        ++compared;
    }
    EXPECT_GE(compared, 1) << "no baselines in " << folder.string();
}

} // namespace
