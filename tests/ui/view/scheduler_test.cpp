// The frame scheduler: no work without a cause, resizes lay out without rebuilding, metrics
// reach their dependents, and the window title reaches the host.
#include "ui/format/format.h"
#include "ui/view/column.h"
#include "ui/view/text.h"
#include "ui/view/window_title.h"
#include "view_fixture.h"

#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using namespace ui;
using ui::test::HeldTree;
using ui::test::Log;
using ui::test::Probe;
using ui::test::RecordingHost;

/// Logs "metrics:<width>x<height>" on every build; shows a box in a fixed colour.
class MetricsProbe : public StatelessView {
public:
    // Holds the log by reference, so the log must outlive any tree built with this view.
    explicit MetricsProbe(Log& probeLog)
        : log(probeLog)
    {
    }
    Log& log;
    // Reading the metrics and desktop settings through the context is what lets a resize or
    // appearance change rebuild this view and not its siblings, as the tests below show.
    ViewRef build(BuildContext& context) const override
    {
        const WindowMetrics& metrics = windowMetricsOf(context);
        log.events.push_back(concat("metrics:", std::to_string(metrics.physicalWidth), "x",
            std::to_string(metrics.physicalHeight),
            desktopSettingsOf(context).appearance == Appearance::Dark ? " dark" : " light"));
        // The box's colour never changes, so a rebuild produces an equal box and needs no new
        // layout or paint.
        return make<FilledBox>(0xFF00FF00u);
    }
};

// Two equal flexes split the height: the metrics probe's green box is on top, and the plain
// probe's box is below. In a 50-px-tall window, rows 0 to 24 are green and rows 25 to 49 belong to
// the plain probe.
ViewRef twoProbes(Log& log)
{
    return make<Column>(ViewList { make<Flex>(1.0, make<MetricsProbe>(log)),
                            make<Flex>(1.0, make<Probe>("plain", log)) },
        MainAxisAlignment::Start, CrossAxisAlignment::Stretch);
}

// A settled tree requests no frame. Setting metrics equal to the current ones requests none
// either. A drawFrame without a cause still counts a frame, but builds, lays out and paints
// nothing and leaves the pixels as they were.
TEST(Scheduler, NothingHappensWithoutACause)
{
    Log log;
    HeldTree tree(twoProbes(log));
    const FrameStats settled = tree.stats();
    const Surface pixels = tree.host.surface();
    EXPECT_FALSE(tree.host.frameRequested());
    EXPECT_FALSE(tree.host.binding().needsFrame());

    // Equal metrics change nothing; a frame drawn without cause does no work (an expose).
    tree.host.setMetrics(tree.host.binding().metrics());
    EXPECT_FALSE(tree.host.frameRequested());
    tree.host.binding().drawFrame();
    EXPECT_EQ(tree.stats().builds, settled.builds);
    EXPECT_EQ(tree.stats().layouts, settled.layouts);
    EXPECT_EQ(tree.stats().paints, settled.paints);
    EXPECT_EQ(tree.stats().frames, settled.frames + 1);
    EXPECT_EQ(tree.host.surface(), pixels);
}

// Resizing to 300x50 rebuilds only MetricsProbe, which is the single log entry. The plain probe is
// not rebuilt. There is one more layout, paint and frame each.
TEST(Scheduler, AResizeLaysOutAndPaintsAndRebuildsOnlyMetricsDependents)
{
    Log log;
    HeldTree tree(twoProbes(log));
    log.events.clear();
    const FrameStats before = tree.stats();

    tree.host.resize(300, 50);
    EXPECT_TRUE(tree.host.frameRequested());
    tree.host.runUntilIdle();
    EXPECT_EQ(log.events, (std::vector<std::string> { "metrics:300x50 light" }));
    EXPECT_EQ(tree.stats(),
        (FrameStats {
            before.builds + 1, before.layouts + 1, before.paints + 1, before.frames + 1 }));
    ASSERT_EQ(tree.host.surface().width(), 300);
    ASSERT_EQ(tree.host.surface().height(), 50);
    // 50 rows split in half at row 25: row 24 is the last green one, and row 25 shows the plain
    // probe's 0xFF808080 box.
    EXPECT_EQ(tree.host.surface().pixel(299, 24), 0xFF00FF00u);
    EXPECT_EQ(tree.host.surface().pixel(299, 25), 0xFF808080u);
}

// With no metrics dependents, new metrics (400x400 at scale 2) still lay out, paint and draw a
// frame, but cause no build.
TEST(Scheduler, AResizeOfATreeThatIgnoresMetricsBuildsNothing)
{
    Log log;
    HeldTree tree(make<Probe>("plain", log));
    const FrameStats before = tree.stats();
    tree.host.setMetrics({ 400, 400, 2.0 });
    tree.host.runUntilIdle();
    EXPECT_EQ(tree.stats(),
        (FrameStats { before.builds, before.layouts + 1, before.paints + 1, before.frames + 1 }));
}

// A dark appearance rebuilds the metrics probe, and its log shows that the size is unchanged. Its
// equal box means no new layout or paint, though a frame is still counted.
TEST(Scheduler, ANewAppearanceReachesMetricsDependentsAndRepaintsOnlyIfSomethingChanged)
{
    Log log;
    HeldTree tree(twoProbes(log));
    log.events.clear();
    const FrameStats before = tree.stats();

    tree.host.setDesktopSettings({ .appearance = Appearance::Dark });
    tree.host.runUntilIdle();
    EXPECT_EQ(log.events, (std::vector<std::string> { "metrics:200x100 dark" }));
    // The probe builds the same box again: nothing to lay out or paint.
    EXPECT_EQ(tree.stats(),
        (FrameStats { before.builds + 1, before.layouts, before.paints, before.frames + 1 }));
}

// A Text uses its own style if it has one, else a DefaultTextStyle above it, else the default:
// size 14, line height 20, colour 0xFF000000. The result is read from the render tree dump.
TEST(TextStyle, TextTakesItsOwnStyleThenTheInheritedOneThenTheDefault)
{
    // The dump checks size, lineHeight and colour only. The third field is zero in every style
    // here.
    const TextStyle inherited { 16, 24, 0, 0xFF000001u };
    const TextStyle own { 22, 28, 0, 0xFF000002u };
    const struct {
        const char* name;
        ViewRef view;
        const char* expected;
    } cases[] = {
        { "own style", make<DefaultTextStyle>(inherited, make<Text>("t", own)),
            "\"t\" size=22 lineHeight=28 color=0xFF000002" },
        { "inherited", make<DefaultTextStyle>(inherited, make<Text>("t")),
            "\"t\" size=16 lineHeight=24 color=0xFF000001" },
        { "nothing above", make<Text>("t"), "\"t\" size=14 lineHeight=20 color=0xFF000000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeldTree tree(c.view);
        const std::string dump = tree.host.binding().dumpRenderTree();
        EXPECT_NE(dump.find(c.expected), std::string::npos) << dump;
    }
}

// Changing the inherited colour repaints once. Showing an equal style again lays out and paints
// nothing.
TEST(Scheduler, AnInheritedTextStyleReachesTheTextAndAnEqualOneChangesNothing)
{
    const auto styled = [](Argb color) {
        return make<DefaultTextStyle>(TextStyle { 14, 20, 0, color }, make<Text>("hello"));
    };
    HeldTree tree(styled(0xFF000001u));
    EXPECT_NE(tree.host.binding().dumpRenderTree().find("color=0xFF000001"), std::string::npos);
    FrameStats before = tree.stats();

    tree.show(styled(0xFF000002u));
    EXPECT_NE(tree.host.binding().dumpRenderTree().find("color=0xFF000002"), std::string::npos);
    EXPECT_EQ(tree.stats().paints, before.paints + 1);

    // The baseline is taken again, so the second comparison covers only the show of an equal
    // style.
    before = tree.stats();
    tree.show(styled(0xFF000002u));
    EXPECT_EQ(tree.stats().layouts, before.layouts);
    EXPECT_EQ(tree.stats().paints, before.paints);
}

// What the hosts rely on to show a frame only when it changed anything.
TEST(Scheduler, DrawFrameSaysWhetherItRepainted)
{
    // drawFrame returns true only when it painted. It returns false with nothing attached, with
    // nothing changed, and when a rebuild produced equal boxes. It returns true when the width or
    // the scale changes.
    Log log;
    RecordingHost host;
    WindowBinding binding(host, { 200, 100, 1.0 });
    EXPECT_FALSE(binding.drawFrame()) << "nothing attached, nothing painted";
    runApplication(twoProbes(log));
    binding.runTasks();
    EXPECT_TRUE(binding.drawFrame());
    EXPECT_FALSE(binding.drawFrame()) << "a frame asked for with nothing changed";

    binding.setDesktopSettings({ .appearance = Appearance::Dark });
    EXPECT_FALSE(binding.drawFrame()) << "the probes build the same boxes again";
    EXPECT_EQ(log.events.back(), "metrics:200x100 dark");

    for (const WindowMetrics& metrics : { WindowMetrics { 300, 100, 1.0 }, { 300, 100, 2.0 } }) {
        binding.setMetrics(metrics);
        EXPECT_TRUE(binding.drawFrame()) << metrics.physicalWidth << " " << metrics.scale;
    }
    // A frame explicitly requested with nothing changed still paints nothing.
    binding.requestFrame();
    EXPECT_FALSE(binding.drawFrame());
}

// Start-up runs tasks turn by turn until none are left, but not for ever, and says when it
// had to stop.
TEST(Scheduler, StartupTasksRunUntilDoneOrTheLimitAndSaySoAtTheLimit)
{
    // runStartupTasks keeps running turns while tasks queue more tasks. A chain of three ends by
    // itself: the result is 0 and nothing is printed.
    RecordingHost host;
    WindowBinding binding(host, { 10, 10, 1.0 });
    int chain = 0;
    std::function<void()> three = [&] {
        if (++chain < 3)
            binding.postTask(three);
    };
    binding.postTask(three);
    testing::internal::CaptureStderr();
    EXPECT_EQ(binding.runStartupTasks(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(chain, 3);

    int runs = 0;
    // This task re-queues itself on every run. Start-up stops after startupTaskTurns turns, one
    // run per turn, returns 1 and reports the limit on stderr. The task stays queued, so a later
    // runTasks runs it once.
    std::function<void()> forever = [&] {
        ++runs;
        binding.postTask(forever);
    };
    binding.postTask(forever);
    testing::internal::CaptureStderr();
    EXPECT_EQ(binding.runStartupTasks(), 1);
    const std::string error = testing::internal::GetCapturedStderr();
    EXPECT_EQ(runs, startupTaskTurns);
    EXPECT_NE(
        error.find("start-up tasks were still queueing more after 100 turns"), std::string::npos)
        << error;
    EXPECT_EQ(binding.runTasks(), 1) << "the task is still queued, for the host's loop";
}

// The host is told the title when it is first shown and again only when it changes. An equal title
// adds no entry, and a non-ASCII UTF-8 title reaches the host byte for byte.
TEST(WindowTitle, ReachesTheHostWhenShownAndWhenItChanges)
{
    RecordingHost host;
    WindowBinding binding(host, { 10, 10, 1.0 });
    ui::test::HolderControl control;
    // The child is set before runApplication, so the holder's first build already shows the title.
    control.child = make<WindowTitle>("first", make<FilledBox>(0xFF000000u));
    runApplication(make<ui::test::Holder>(control));
    binding.runTasks();
    binding.drawFrame();
    EXPECT_EQ(host.titles, (std::vector<std::string> { "first" }));
    EXPECT_EQ(binding.title(), "first");

    const auto showAndDraw = [&](ViewRef next) {
        control.show(std::move(next));
        binding.drawFrame();
    };
    showAndDraw(make<WindowTitle>("first", make<FilledBox>(0xFF000000u)));
    EXPECT_EQ(host.titles.size(), 1u);
    showAndDraw(make<WindowTitle>("Шинэ хувилбар суулгагч", make<FilledBox>(0xFF000000u)));
    EXPECT_EQ(host.titles, (std::vector<std::string> { "first", "Шинэ хувилбар суулгагч" }));
    EXPECT_EQ(binding.title(), "Шинэ хувилбар суулгагч");
}

} // namespace

namespace {

// clampScale keeps scales within 1 to 4. Values below 1, zero, negatives, negative infinity and
// NaN become 1. Values above 4 and positive infinity become 4.
TEST(WindowMetrics, ScalesAreKeptBetweenOneAndFour)
{
    const struct {
        double scale;
        double kept;
    } cases[] = {
        { 1.0, 1.0 },
        { 1.25, 1.25 },
        { 4.0, 4.0 },
        { 0.5, 1.0 },
        { 0.0, 1.0 },
        { -2.0, 1.0 },
        { 4.5, 4.0 },
        { std::numeric_limits<double>::infinity(), 4.0 },
        { -std::numeric_limits<double>::infinity(), 1.0 },
        { std::numeric_limits<double>::quiet_NaN(), 1.0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ui::clampScale(c.scale), c.kept) << c.scale;
    }
}

} // namespace
