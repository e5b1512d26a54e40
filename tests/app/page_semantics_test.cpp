// What a screen reader is told about the page: the dumps in tests/golden/semantics (see
// tools/rebaseline), and a tree that keeps its ids while the window changes.
#include "app/app.h"
#include "host/headless/headless_host.h"
#include "ui/view/run_application.h"
#include "ui/view/semantics.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

std::string readFile(const std::filesystem::path& path)
{
    std::string text;
    if (std::FILE* file = std::fopen(path.string().c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            text.append(buffer, n);
        }
        std::fclose(file);
    } else {
        ADD_FAILURE() << "cannot read " << path;
    }
    return text;
}

TEST(HomePageSemantics, DumpsMatchTheBaselines)
{
    const std::regex name(R"(page-(\d+)x(\d+)@([0-9.]+)(-dark)?\.txt)");
    const std::filesystem::path folder = std::filesystem::path(UI_GOLDEN_DIR) / "semantics";
    int compared = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string file = entry.path().filename().string();
        std::smatch match;
        if (!std::regex_match(file, match, name))
            continue;
        SCOPED_TRACE(file);
        host::HeadlessHost headless(ui::WindowMetrics::fromLogical(std::stod(match[1]),
            std::stod(match[2]), std::stod(match[3]),
            match[4].matched ? ui::Appearance::Dark : ui::Appearance::Light));
        app::main();
        headless.runUntilIdle();
        ASSERT_TRUE(headless.binding().semantics());
        EXPECT_EQ(headless.binding().semantics()->dump(), readFile(entry.path()))
            << "if the change is intended, run tools/rebaseline and say why in the commit";
        ++compared;
    }
    EXPECT_GE(compared, 2) << "no baselines in " << folder.string();
}

TEST(HomePageSemantics, ATitleHeadingAndTheVersionLineThatKeepTheirIds)
{
    host::HeadlessHost headless(ui::WindowMetrics::fromLogical(1280, 720, 1.0));
    app::main();
    headless.runUntilIdle();
    const auto first = headless.binding().semantics();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->nodes().size(), 3u) << first->dump();
    const auto& window = first->root();
    const auto& title = first->nodes()[1];
    const auto& line = first->nodes()[2];
    EXPECT_EQ(window.name, app::applicationTitle);
    EXPECT_EQ(window.children, (std::vector<std::size_t> { 1, 2 }));
    EXPECT_EQ(title.role, ui::SemanticsRole::Heading);
    EXPECT_EQ(title.headingLevel, 1);
    EXPECT_EQ(title.name, app::homePageTitle);
    EXPECT_EQ(line.role, ui::SemanticsRole::Text);
    EXPECT_EQ(line.name, app::versionText);
    for (const auto& node : first->nodes()) {
        EXPECT_FALSE(node.flags.focusable || node.flags.focused) << node.name;
    }

    // A rebuild of the whole application from a new root: the same tree, and no news.
    const int builds = headless.binding().stats().builds;
    ui::runApplication(ui::make<app::MyApp>());
    headless.runUntilIdle();
    EXPECT_GT(headless.binding().stats().builds, builds);
    EXPECT_EQ(headless.binding().semantics(), first);
    EXPECT_EQ(headless.semanticsChanges(), 1);

    // A dark system appearance leaves the page, and so its tree, as it was.
    headless.setAppearance(ui::Appearance::Dark);
    headless.runUntilIdle();
    EXPECT_EQ(headless.binding().semantics(), first);

    // A resize and a new scale move the rectangles (logical pixels), never the ids.
    headless.setMetrics(ui::WindowMetrics::fromLogical(800, 600, 1.5, ui::Appearance::Dark));
    headless.runUntilIdle();
    const auto resized = headless.binding().semantics();
    ASSERT_EQ(resized->nodes().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(resized->nodes()[i].id, first->nodes()[i].id) << i;
    }
    EXPECT_EQ(resized->root().rect, (ui::Rect { 0, 0, 800, 600 }));
    const ui::Rect& moved = resized->nodes()[2].rect;
    EXPECT_NEAR(moved.x + moved.width / 2, 400, 0.5);
    EXPECT_NEAR(moved.y + moved.height / 2, 64 + (600 - 64) / 2.0, 0.5);
    EXPECT_EQ(headless.semanticsChanges(), 2);
}

} // namespace
