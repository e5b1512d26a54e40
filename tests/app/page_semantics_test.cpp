// What a screen reader is told about the page: the dumps in tests/golden/semantics (see
// tools/rebaseline), and a tree that keeps its ids while the window changes.
#include "app/app.h"
#include "host/headless/headless_host.h"
#include "tests/app/page_fixture.h"
#include "tests/support/files.h"
#include "ui/view/run_application.h"
#include "ui/view/semantics.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <system_error>

namespace {

std::string readFile(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        ADD_FAILURE() << "cannot read " << path;
    return ui::test::readFile(path);
}

TEST(HomePageSemantics, DumpsMatchTheBaselines)
{
    const int compared = app::test::forEachPageBaseline("semantics", "txt",
        [](const std::string& path, const ui::WindowMetrics& metrics,
            const ui::DesktopSettings& settings) {
            host::HeadlessHost headless(metrics, settings);
            app::main();
            headless.runUntilIdle();
            ASSERT_TRUE(headless.binding().semantics());
            EXPECT_EQ(headless.binding().semantics()->dump(), readFile(path))
                << "if the change is intended, run tools/rebaseline and say why in the commit";
        });
    EXPECT_GE(compared, 2) << "no baselines in tests/golden/semantics";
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
    headless.setDesktopSettings({ .appearance = ui::Appearance::Dark });
    headless.runUntilIdle();
    EXPECT_EQ(headless.binding().semantics(), first);

    // A resize and a new scale move the rectangles (logical pixels), never the ids.
    headless.setMetrics(ui::WindowMetrics::fromLogical(800, 600, 1.5));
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
