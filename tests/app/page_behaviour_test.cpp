// What the page does over time: appearance and text-size changes, resizes, input, theme
// changes, rebuilds.
#include "app/app.h"
#include "tests/app/page_fixture.h"
#include "tests/support/pixel_compare.h"
#include "ui/material/theme.h"
#include "ui/view/run_application.h"
#include "ui/view/semantics.h"
#include "ui/view/view.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using app::test::capture;
using app::test::renderPage;
using app::test::textBox;

const ui::WindowMetrics hd = ui::WindowMetrics::fromLogical(1280, 720, 1.0);

TEST(HomePage, DarkSystemAppearanceStillShowsTheLightPage)
{
    for (const double scale : { 1.0, 1.5 }) {
        SCOPED_TRACE(scale);
        const auto light = renderPage(ui::WindowMetrics::fromLogical(900, 500, scale));
        const auto dark = renderPage(ui::WindowMetrics::fromLogical(900, 500, scale),
            { .appearance = ui::Appearance::Dark });
        EXPECT_TRUE(ui::test::surfacesMatch("dark-start", dark.surface, light.surface));

        // Switching while running changes nothing either.
        host::HeadlessHost headless(ui::WindowMetrics::fromLogical(900, 500, scale));
        app::main();
        headless.runUntilIdle();
        headless.setDesktopSettings({ .appearance = ui::Appearance::Dark });
        headless.runUntilIdle();
        EXPECT_TRUE(ui::test::surfacesMatch("dark-switch", headless.surface(), light.surface));
    }
}

TEST(HomePage, ResizingKeepsTheLineCenteredAndTheTitleInPlace)
{
    host::HeadlessHost headless(hd);
    app::main();
    headless.runUntilIdle();
    const struct {
        int width, height;
    } sizes[] = { { 1920, 1080 }, { 640, 480 }, { 300, 900 }, { 200, 70 }, { 10, 10 }, { 1, 1 },
        { 32767, 32767 }, { 1280, 720 } };
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        headless.resize(size.width, size.height);
        headless.runUntilIdle();
        const auto resized = capture(headless);
        // The same pixels as a window that started at this size.
        const auto fresh = renderPage(ui::WindowMetrics { size.width, size.height, 1.0 });
        EXPECT_TRUE(ui::test::surfacesMatch("resized", resized.surface, fresh.surface));
        EXPECT_EQ(resized.renderDump, fresh.renderDump);
        if (size.width < 300 || size.width > 16384)
            continue; // the title is cut short with an ellipsis there; the pixels still match
                      // (and a window beyond the largest frame shows that frame's page)
        const auto title = textBox(resized.renderDump, app::homePageTitle);
        EXPECT_DOUBLE_EQ(title.left, 16.0);
        EXPECT_NEAR(title.centerY(), 32.0, 0.5);
        if (size.height > 64 + 20) {
            const auto line = textBox(resized.renderDump, app::versionText);
            EXPECT_LE(std::abs(line.centerX() - size.width / 2.0), 1.0);
            EXPECT_LE(std::abs(line.centerY() - (64 + (size.height - 64) / 2.0)), 1.0);
        }
    }
}

TEST(HomePage, InputChangesNothing)
{
    host::HeadlessHost headless(hd);
    app::main();
    headless.runUntilIdle();
    const auto before = capture(headless);
    for (int i = 0; i < 200; ++i) {
        const double x = (i * 37) % 1280;
        const double y = (i * 53) % 720;
        headless.sendPointer({ ui::PointerAction::Move, x, y });
        headless.sendPointer({ ui::PointerAction::Down, x, y, 1 + i % 3 });
        headless.sendPointer({ ui::PointerAction::Up, x, y, 1 + i % 3 });
        headless.sendPointer({ ui::PointerAction::Scroll, x, y, 0, 0, i % 2 ? 40.0 : -40.0 });
        headless.sendKey({ ui::KeyAction::Down,
            static_cast<ui::LogicalKey>(static_cast<int>(ui::LogicalKey::A) + i % 26),
            std::string(1, static_cast<char>('a' + i % 26)) });
        headless.sendKey({ ui::KeyAction::Up,
            static_cast<ui::LogicalKey>(static_cast<int>(ui::LogicalKey::A) + i % 26), {} });
    }
    headless.sendPointer({ ui::PointerAction::Leave });
    EXPECT_FALSE(headless.frameRequested());
    headless.runUntilIdle();
    const auto after = capture(headless);
    EXPECT_EQ(after.stats, before.stats) << "input caused builds, layouts or frames";
    EXPECT_TRUE(ui::test::surfacesMatch("after-input", after.surface, before.surface));
}

/// A root that provides a theme to the home page and can be told to provide another one.
class ThemedHome : public ui::StatefulView {
public:
    std::unique_ptr<ui::ViewState> createState() const override;
};

class ThemedHomeState : public ui::ViewState {
public:
    static ThemedHomeState* shown;
    ui::Theme theme = ui::Theme::fromSeed(app::seedColor);

    void attached() override { shown = this; }
    ~ThemedHomeState() override { shown = nullptr; }
    ui::ViewRef build(ui::BuildContext&) override
    {
        return ui::make<ui::ThemeProvider>(theme, app::myHomePage());
    }
    void provide(const ui::Theme& next)
    {
        theme = next;
        markNeedsBuild();
    }
};

ThemedHomeState* ThemedHomeState::shown = nullptr;

std::unique_ptr<ui::ViewState> ThemedHome::createState() const
{
    return std::make_unique<ThemedHomeState>();
}

TEST(HomePage, FollowsTheThemeItLooksUp)
{
    host::HeadlessHost headless(hd);
    ui::runApplication(ui::make<ThemedHome>());
    headless.runUntilIdle();
    ASSERT_NE(ThemedHomeState::shown, nullptr);
    EXPECT_EQ(headless.surface().pixel(1270, 2), 0xFFD3BBFFu);
    const auto first = capture(headless);

    // An equal theme: only the root builds; the page does not, and the pixels stay.
    ThemedHomeState::shown->provide(ui::Theme::fromSeed(app::seedColor));
    headless.runUntilIdle();
    const auto equal = capture(headless);
    EXPECT_EQ(equal.stats.builds, first.stats.builds + 1);
    EXPECT_TRUE(ui::test::surfacesMatch("equal-theme", equal.surface, first.surface));

    // Another scheme: the page builds again and its bar takes the new inverse primary.
    const ui::Theme green = ui::Theme::fromSeed(0xFF2E7D32u);
    ThemedHomeState::shown->provide(green);
    headless.runUntilIdle();
    const auto changed = capture(headless);
    EXPECT_GT(changed.stats.builds, equal.stats.builds + 1);
    ASSERT_TRUE(green.colorScheme.inversePrimary.has_value());
    EXPECT_EQ(headless.surface().pixel(1270, 2), *green.colorScheme.inversePrimary);
    EXPECT_EQ(headless.surface().pixel(1270, 700), green.colorScheme.surface);

    // A scheme without inverse primary: the bar falls back to on-primary.
    ui::Theme lacking = green;
    lacking.colorScheme.inversePrimary.reset();
    ThemedHomeState::shown->provide(lacking);
    headless.runUntilIdle();
    EXPECT_EQ(headless.surface().pixel(1270, 2), green.colorScheme.onPrimary);
}

/// A root that builds a fresh MyApp (not the shared constant) every time it is told to.
class RebuildingRoot : public ui::StatefulView {
public:
    std::unique_ptr<ui::ViewState> createState() const override;
};

class RebuildingRootState : public ui::ViewState {
public:
    static RebuildingRootState* shown;
    void attached() override { shown = this; }
    ~RebuildingRootState() override { shown = nullptr; }
    ui::ViewRef build(ui::BuildContext&) override { return ui::make<app::MyApp>(); }
};

RebuildingRootState* RebuildingRootState::shown = nullptr;

std::unique_ptr<ui::ViewState> RebuildingRoot::createState() const
{
    return std::make_unique<RebuildingRootState>();
}

TEST(HomePage, RebuildingTheRootGivesAnEqualFrame)
{
    host::HeadlessHost headless(hd);
    ui::runApplication(ui::make<RebuildingRoot>());
    headless.runUntilIdle();
    const auto first = capture(headless);
    ASSERT_NE(RebuildingRootState::shown, nullptr);
    for (int i = 0; i < 3; ++i) {
        RebuildingRootState::shown->markNeedsBuild();
        headless.runUntilIdle();
        const auto again = capture(headless);
        EXPECT_GT(again.stats.builds, first.stats.builds);
        EXPECT_EQ(again.title, "New Version Installer");
        EXPECT_EQ(again.elementDump, first.elementDump);
        EXPECT_TRUE(ui::test::surfacesMatch("root-rebuilt", again.surface, first.surface));
    }
}

TEST(Startup, MainReturnsBeforeTheFirstBuildAndFrame)
{
    host::HeadlessHost headless(hd);
    app::main();
    EXPECT_EQ(headless.binding().stats(), ui::FrameStats {});
    EXPECT_EQ(headless.pendingTasks(), 1);
    EXPECT_TRUE(headless.surface().empty());
    EXPECT_TRUE(headless.title().empty());

    headless.runPendingTasks();
    EXPECT_GT(headless.binding().stats().builds, 0);
    EXPECT_EQ(headless.binding().stats().frames, 0) << "the task draws nothing itself";
    EXPECT_TRUE(headless.frameRequested());
    EXPECT_EQ(headless.title(), "New Version Installer");
    headless.runUntilIdle();
    EXPECT_EQ(headless.binding().stats().frames, 1);
    EXPECT_FALSE(headless.surface().empty());
}

} // namespace

namespace {

TEST(HomePage, AResizeBuildsNothingAndAnAppearanceChangeOnlyTheFrame)
{
    host::HeadlessHost headless(hd);
    app::main();
    headless.runUntilIdle();
    const ui::FrameStats start = headless.binding().stats();

    // Only layout and paint follow the window's size: no view of the page reads it.
    headless.resize(900, 500);
    headless.runUntilIdle();
    EXPECT_EQ(headless.binding().stats().builds, start.builds);
    EXPECT_EQ(headless.binding().stats().layouts, start.layouts + 1);

    // The application frame picks its theme by the appearance; with no dark theme it picks
    // the same one, so nothing below it builds.
    headless.setDesktopSettings({ .appearance = ui::Appearance::Dark });
    headless.runUntilIdle();
    EXPECT_EQ(headless.binding().stats().builds, start.builds + 1);
}

// The desktop's text size grows the two texts, and nothing else: the title keeps to one line in
// the bar (ending in an ellipsis where it no longer fits), and screen readers get the whole
// names at the new rectangles.
TEST(HomePage, LargerDesktopTextGrowsTheTextsAndKeepsThemInPlace)
{
    const struct {
        double width, height;
        bool titleEllipsized;
    } cases[] = { { 1280, 720, false }, { 400, 300, true } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const auto metrics = ui::WindowMetrics::fromLogical(c.width, c.height, 1.0);
        const auto usual = renderPage(metrics);
        host::HeadlessHost headless(metrics, { .textScale = 2.25 });
        app::main();
        headless.runUntilIdle();
        const auto large = capture(headless);

        const auto title = textBox(large.renderDump, app::homePageTitle);
        const auto version = textBox(large.renderDump, app::versionText);
        EXPECT_DOUBLE_EQ(version.height, 20 * 2.25);
        EXPECT_NEAR(version.width / textBox(usual.renderDump, app::versionText).width, 2.25, 0.05);
        EXPECT_EQ(
            app::test::textIsEllipsized(large.renderDump, app::homePageTitle), c.titleEllipsized)
            << large.renderDump;
        EXPECT_LE(title.left + title.width, c.width - 16);

        const auto& nodes = headless.binding().semantics()->nodes();
        ASSERT_EQ(nodes.size(), 3u);
        EXPECT_EQ(nodes[1].name, app::homePageTitle) << "the name is the whole title";
        EXPECT_NEAR(nodes[1].rect.height, title.height, 0.001);
        EXPECT_EQ(nodes[2].name, app::versionText);
        EXPECT_NEAR(nodes[2].rect.width, version.width, 0.001);
    }
}

// A new text size while running draws what a start at that size draws, and back.
TEST(HomePage, ATextSizeChangeWhileRunningRedrawsThePageAtTheNewSize)
{
    host::HeadlessHost headless(hd);
    app::main();
    headless.runUntilIdle();
    const ui::Surface usual = headless.surface();
    for (const double textScale : { 2.25, 0.5, 1.0 }) {
        SCOPED_TRACE(textScale);
        headless.setDesktopSettings({ .textScale = textScale });
        headless.runUntilIdle();
        EXPECT_TRUE(ui::test::surfacesMatch("text-size-change", headless.surface(),
            renderPage(hd, { .textScale = textScale }).surface, 0));
    }
    EXPECT_TRUE(ui::test::surfacesMatch("text-size-back", headless.surface(), usual, 0));
}

} // namespace
