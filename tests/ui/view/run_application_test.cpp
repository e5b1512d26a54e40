// Starting an application: the current window, the one posted task, and nothing built before it.
#include "view_fixture.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using namespace ui;
using ui::test::Log;
using ui::test::Probe;
using ui::test::RecordingHost;

TEST(RunApplication, WithoutAWindowSaysAHostMustMakeOneFirst)
{
    ASSERT_EQ(WindowBinding::current(), nullptr);
    Log log;
    try {
        runApplication(make<Probe>("app", log));
        FAIL() << "runApplication did not throw";
    } catch (const std::logic_error& error) {
        EXPECT_NE(std::string(error.what()).find("host must create its window"), std::string::npos)
            << error.what();
    }
    EXPECT_TRUE(log.events.empty());
}

TEST(RunApplication, ReturnsBeforeAnyBuildAndThePostedTaskBuilds)
{
    Log log;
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
    EXPECT_TRUE(host.surface().empty());

    host.runUntilIdle();
    EXPECT_EQ(host.binding().stats(), (FrameStats { 1, 1, 1, 1 }));
    EXPECT_EQ(host.surface().width(), 1000);
    EXPECT_EQ(host.surface().height(), 750);
    EXPECT_EQ(host.surface().pixel(999, 749), 0xFF808080u); // the probe's box, to the edge
}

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

TEST(RunApplication, ATaskThatOutlivesItsWindowDoesNothing)
{
    Log log;
    RecordingHost host;
    auto binding = std::make_unique<WindowBinding>(host, WindowMetrics { 10, 10, 1.0 });
    runApplication(make<Probe>("app", log));
    binding.reset();
    host.runTasks();
    EXPECT_TRUE(log.events.empty());
    EXPECT_EQ(host.frameRequests, 0);
}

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
