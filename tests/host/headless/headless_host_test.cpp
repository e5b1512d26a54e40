// The headless host's loop: tasks in order, frames only on request, runaway work reported.
#include "app/app.h"
#include "host/headless/headless_host.h"
#include "ui/view/box_views.h"
#include "ui/view/run_application.h"

#include <cstdint>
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

/// The application's frame at this size and scale, from a host of its own.
ui::Surface freshFrame(int width, int height, double scale)
{
    host::HeadlessHost host({ width, height, scale });
    app::main();
    host.runUntilIdle();
    return host.surface();
}

TEST(HeadlessHost, TakesHostileSizesAndScalesAndKeepsWorking)
{
    // The largest frame the view layer draws, a side and in all.
    constexpr int maxSide = 16384;
    constexpr std::int64_t maxPixels = std::int64_t { 1 } << 25;
    const std::pair<int, int> sizes[]
        = { { 0, 0 }, { 1, 1 }, { 0, 720 }, { 32767, 32767 }, { 1, 32767 } };
    for (const double scale : { 0.5, 1.0, 8.0 }) {
        // One host through every size, as a window that is resized would be.
        host::HeadlessHost host({ 1280, 720, scale });
        app::main();
        host.runUntilIdle();
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", " + std::to_string(width) + "x"
                + std::to_string(height));
            host.resize(width, height);
            host.runUntilIdle();
            const ui::Surface& surface = host.surface();
            EXPECT_LE(surface.width(), std::min(width, maxSide));
            EXPECT_LE(surface.height(), std::min(height, maxSide));
            EXPECT_LE(std::int64_t { surface.width() } * surface.height(), maxPixels);
            // Within the limit the frame is the window's size.
            if (std::int64_t { width } * height <= maxPixels && width <= maxSide
                && height <= maxSide) {
                EXPECT_EQ(surface.width(), width);
                EXPECT_EQ(surface.height(), height);
            }
            host.resize(64, 48);
            host.runUntilIdle();
            EXPECT_TRUE(host.surface() == freshFrame(64, 48, scale)) << "a later frame differs";
        }
    }
}

} // namespace
