// Starting an application: the current window, the one posted task, and nothing built before it.
#include "view_fixture.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace ui;
using ui::test::Log;
using ui::test::Probe;
using ui::test::RecordingHost;

// With no host alive, WindowBinding::current() is null. runApplication must then throw a
// logic_error whose message tells the caller to create a window, and must build nothing.
TEST(RunApplication, WithoutAWindowSaysAHostMustMakeOneFirst)
{
    // Guards the precondition. A host left alive elsewhere in the process would make this binding
    // current instead.
    ASSERT_EQ(WindowBinding::current(), nullptr);
    Log log;
    try {
        runApplication(make<Probe>("app", log));
        // Reached only if runApplication returned normally.
        FAIL() << "runApplication did not throw";
    } catch (const std::logic_error& error) {
        EXPECT_NE(std::string(error.what()).find("host must create its window"), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(log.events.empty());
}

// runApplication only posts one task. Until that task runs there is no build, no frame request and
// all-zero stats.
TEST(RunApplication, ReturnsBeforeAnyBuildAndThePostedTaskBuilds)
{
    Log log;
    // 800x600 logical at scale 1.25 gives 1000x750 physical pixels (800×1.25, 600×1.25), which the
    // surface checks below expect.
    host::HeadlessHost host(WindowMetrics::fromLogical(800, 600, 1.25));
    runApplication(make<Probe>("app", log));
    EXPECT_EQ(host.pendingTasks(), 1);
    EXPECT_TRUE(log.events.empty());
    EXPECT_FALSE(host.frameRequested());
    EXPECT_EQ(host.binding().stats(), FrameStats {});

    // The task builds and asks for the first frame; drawing is the frame's job.
    EXPECT_EQ(host.runPendingTasks(), 1);
    EXPECT_EQ(log.events, (std::vector<std::string> { "build:app" }));
    EXPECT_TRUE(host.frameRequested());
    // Running the task builds and requests a frame, but the surface stays empty: painting happens
    // only when the frame is drawn.
    EXPECT_TRUE(host.surface().empty());

    host.runUntilIdle();
    // FrameStats counts builds, layouts, paints and frames, so after the first full frame each is
    // exactly one.
    EXPECT_EQ(host.binding().stats(), (FrameStats { 1, 1, 1, 1 }));
    EXPECT_EQ(host.surface().width(), 1000);
    EXPECT_EQ(host.surface().height(), 750);
    EXPECT_EQ(host.surface().pixel(999, 749), 0xFF808080u); // the probe's box, to the edge
}

// The most recently created live host is current. When it is destroyed, the older one becomes
// current again and receives the next application.
TEST(RunApplication, AttachesToTheNewestLiveWindow)
{
    Log log;
    host::HeadlessHost first({ 10, 10, 1.0 });
    {
        host::HeadlessHost second({ 20, 20, 1.0 });
        EXPECT_EQ(WindowBinding::current(), &second.binding());
        runApplication(make<Probe>("second", log));
        EXPECT_EQ(second.pendingTasks(), 1);
        EXPECT_EQ(first.pendingTasks(), 0);
    }
    EXPECT_EQ(WindowBinding::current(), &first.binding());
    runApplication(make<Probe>("first", log));
    first.runUntilIdle();
    EXPECT_EQ(log.events, (std::vector<std::string> { "build:first" }));
}

TEST(RunApplication, ATaskWhoseWindowGoesFirstGoesWithIt)
{
    Log log;
    // RecordingHost counts wakes. The binding is destroyed before its task runs, so the task never
    // builds and no further wake happens.
    RecordingHost host;
    auto binding = std::make_unique<WindowBinding>(host, WindowMetrics { 10, 10, 1.0 });
    runApplication(make<Probe>("app", log));
    EXPECT_EQ(host.wakes, 1) << "woken for the task";
    binding.reset();
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(host.wakes, 1) << "nothing more: the binding took its task and its frame along";
}

// The host hears of work once until it runs some, and again for what is left when it has.
TEST(RunApplication, TheHostIsWokenOnceForAllTheWorkThatWaits)
{
    Log log;
    RecordingHost host;
    WindowBinding binding(host, WindowMetrics { 10, 10, 1.0 });
    runApplication(make<Probe>("app", log));
    // runApplication's task wakes the host once. These two posts add no wake, because work is
    // already waiting. The first task queues another one when it runs.
    binding.postTask([&] { binding.postTask([&] { log.events.push_back("second"); }); });
    binding.postTask([] {});
    EXPECT_EQ(host.wakes, 1);
    // runTasks runs only the three tasks queued before the call. The one queued during the run is
    // left, and it is this leftover, together with the frame the app's build asked for, that
    // causes the second wake.
    EXPECT_EQ(binding.runTasks(), 3) << "the tasks queued before the call";
    EXPECT_EQ(binding.pendingTasks(), 1) << "the one they queued waits";
    EXPECT_EQ(host.wakes, 2) << "for it and the first frame";
    // Drawing the frame leaves the queued task, so the host is woken again for it. Running that
    // task empties everything without another wake.
    binding.drawFrame();
    EXPECT_EQ(host.wakes, 3) << "for the task still waiting";
    EXPECT_EQ(binding.runTasks(), 1);
    EXPECT_FALSE(binding.hasWork());
    EXPECT_EQ(host.wakes, 3);

    // A task that throws leaves the ones behind it queued, and the host hears of them.
    binding.postTask([] { throw std::runtime_error("task failed"); });
    binding.postTask([&] { log.events.push_back("after"); });
    EXPECT_EQ(host.wakes, 4);
    EXPECT_THROW(binding.runTasks(), std::runtime_error);
    EXPECT_EQ(binding.pendingTasks(), 1);
    EXPECT_EQ(host.wakes, 5);
    binding.runTasks();
    EXPECT_EQ(log.events.back(), "after");
}

// A second runApplication replaces the root: each probe builds once, and the pixel shows the
// second box's colour.
TEST(RunApplication, CalledAgainReplacesTheRoot)
{
    Log log;
    host::HeadlessHost host({ 10, 10, 1.0 });
    runApplication(make<Probe>("one", log, make<FilledBox>(0xFF0000FFu)));
    host.runUntilIdle();
    runApplication(make<Probe>("two", log, make<FilledBox>(0xFF00FF00u)));
    host.runUntilIdle();
    EXPECT_EQ(log.events, (std::vector<std::string> { "build:one", "build:two" }));
    EXPECT_EQ(host.surface().pixel(5, 5), 0xFF00FF00u);
}

} // namespace
