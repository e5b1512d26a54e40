// The headless host's loop: tasks in order, frames only on request, runaway work reported.
#include "host/headless/headless_host.h"
#include "ui/view/box_views.h"
#include "ui/view/run_application.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

TEST(HeadlessHost, RunsTasksInOrderIncludingTheOnesTheyPost)
{
    host::HeadlessHost host({ 10, 10, 1.0 });
    std::vector<std::string> order;
    host.postTask([&] {
        order.push_back("a");
        host.postTask([&] { order.push_back("c"); });
    });
    host.postTask([&] { order.push_back("b"); });
    EXPECT_EQ(host.pendingTasks(), 2);
    host.runUntilIdle();
    EXPECT_EQ(order, (std::vector<std::string> { "a", "b", "c" }));
    EXPECT_EQ(host.pendingTasks(), 0);
    // Tasks alone never draw.
    EXPECT_EQ(host.binding().stats().frames, 0);
}

TEST(HeadlessHost, DrawsOneFrameHoweverOftenOneIsRequested)
{
    host::HeadlessHost host({ 10, 10, 1.0 });
    ui::runApplication(ui::make<ui::FilledBox>(0xFF123456u));
    host.requestFrame();
    host.requestFrame();
    host.runUntilIdle();
    EXPECT_EQ(host.binding().stats().frames, 1);
    EXPECT_EQ(host.surface().pixel(9, 9), 0xFF123456u);
    EXPECT_FALSE(host.frameRequested());
}

TEST(HeadlessHost, ReportsWorkThatNeverEndsInsteadOfHanging)
{
    host::HeadlessHost host({ 10, 10, 1.0 });
    std::function<void()> again = [&] { host.postTask(again); };
    host.postTask(again);
    try {
        host.runUntilIdle();
        FAIL() << "runUntilIdle returned";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("keeps posting tasks"), std::string::npos)
            << error.what();
    }
}

} // namespace
