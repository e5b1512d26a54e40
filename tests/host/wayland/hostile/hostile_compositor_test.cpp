// The Wayland program against a compositor that misbehaves: one scenario a row, each saying
// what the compositor does and what the program must do about it.
#include "tests/host/wayland/hostile/hostile_compositor.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace host::test {
namespace {

/// How long the program may take from its start to the end of a scenario, under a sanitizer
/// on a loaded machine: only a guard against a hang.
constexpr auto scenarioLimit = 60s;
/// How long it may take to leave once its compositor has ended the connection: it hung for ever
/// when the compositor went while requests were unsent.
constexpr auto lostConnectionLimit = 10s;

/// What the program must do.
enum class Must {
    EndWithOneLine, ///< exit 1 soon after the compositor ended it, with one line on stderr
    KeepDrawing, ///< draw every frame the steps wait for, then exit 0 on the close
    ExitOnClose, ///< exit 0 on the close
};

struct Row {
    const char* name;
    /// What the compositor does, for failure messages.
    const char* does;
    Scenario scenario;
    Must must;
    /// What the one line says, for EndWithOneLine.
    const char* says = "";
};

ScenarioStep configureTo(int32_t width, int32_t height)
{
    return [width, height](HostileCompositor& compositor) { compositor.configure(width, height); };
}

void closeWindow(HostileCompositor& compositor) { compositor.close(); }

/// A first configure of `width` × `height`, the frame drawn for it, another configure and its
/// frame, then the close.
Scenario firstConfiguredAt(int32_t width, int32_t height)
{
    Scenario scenario;
    scenario.firstWidth = width;
    scenario.firstHeight = height;
    scenario.steps = { configureTo(800, 600), closeWindow };
    return scenario;
}

/// The surface on one output of `scale`, drawn again after it entered it, then closed.
Scenario onOutputOfScale(int32_t scale)
{
    Scenario scenario;
    scenario.outputScales = { scale };
    scenario.steps = { configureTo(800, 600), closeWindow };
    return scenario;
}

/// The compositor prefers this fractional scale (in 120ths); drawn twice, then closed.
Scenario preferringScale(uint32_t preferred)
{
    Scenario scenario;
    scenario.preferredScale = preferred;
    scenario.steps = { configureTo(800, 600), closeWindow };
    return scenario;
}

std::vector<Row> rows()
{
    std::vector<Row> rows;
    {
        Scenario scenario;
        scenario.steps = { [](HostileCompositor& compositor) {
            compositor.ping(5);
            compositor.disconnect();
        } };
        rows.push_back({ "PingsThenEndsTheConnection",
            "pings five times right after the first frame and ends the connection before the "
            "answers can be sent",
            scenario, Must::EndWithOneLine, "went away" });
    }
    {
        Scenario scenario;
        scenario.steps = { [](HostileCompositor& compositor) { compositor.disconnect(); } };
        rows.push_back({ "EndsTheConnectionAfterTheFirstFrame",
            "ends the connection right after the first frame", scenario, Must::EndWithOneLine,
            "went away" });
    }
    {
        Scenario scenario;
        scenario.steps = { [](HostileCompositor& compositor) { compositor.postProtocolError(); } };
        rows.push_back({ "EndsTheConnectionOverAProtocolError",
            "ends the connection over a protocol error right after the first frame", scenario,
            Must::EndWithOneLine, "protocol error" });
    }
    {
        // Released at once, the frame's memory is the one the next frame is painted in.
        Scenario scenario;
        scenario.release = BufferRelease::AtOnce;
        scenario.steps = {
            [](HostileCompositor& compositor) {
                compositor.shrinkFrameFile();
                compositor.configure(640, 480);
            },
            configureTo(1600, 1000),
            closeWindow,
        };
        rows.push_back({ "ShrinksTheFramesFile",
            "cuts the file of the first frame to 0 bytes and releases it, then configures a "
            "smaller window (painted in the same memory) and a larger one (which grows it)",
            scenario, Must::KeepDrawing });
    }
    {
        Scenario scenario;
        scenario.keyboard = true;
        scenario.steps = {
            [](HostileCompositor& compositor) { compositor.raceKeymapSize(40, 50); },
            closeWindow,
        };
        rows.push_back({ "RacesTheKeymapsSize",
            "sends 2000 key maps of one file that another thread cuts to 0 bytes and grows "
            "again all the while, then configures the window anew",
            scenario, Must::KeepDrawing });
    }
    rows.push_back({ "ConfiguresHuge", "configures 100000 x 100000 first",
        firstConfiguredAt(100000, 100000), Must::KeepDrawing });
    rows.push_back({ "ConfiguresZeroByOne", "configures 0 x 1 first", firstConfiguredAt(0, 1),
        Must::KeepDrawing });
    rows.push_back({ "ConfiguresIntMax", "configures INT_MAX x INT_MAX first",
        firstConfiguredAt(INT_MAX, INT_MAX), Must::KeepDrawing });
    rows.push_back({ "ConfiguresNegative", "configures -640 x -480 first",
        firstConfiguredAt(-640, -480), Must::KeepDrawing });
    rows.push_back({ "PrefersScale0", "prefers the fractional scale 0", preferringScale(0),
        Must::KeepDrawing });
    rows.push_back({ "PrefersScale119", "prefers the fractional scale 119/120",
        preferringScale(119), Must::KeepDrawing });
    rows.push_back({ "PrefersScaleUint32Max", "prefers the fractional scale UINT32_MAX/120",
        preferringScale(UINT32_MAX), Must::KeepDrawing });
    rows.push_back({ "OutputScale0", "puts the window on an output of scale 0", onOutputOfScale(0),
        Must::KeepDrawing });
    rows.push_back({ "OutputScaleMinus5", "puts the window on an output of scale -5",
        onOutputOfScale(-5), Must::KeepDrawing });
    rows.push_back({ "OutputScaleIntMax", "puts the window on an output of scale INT_MAX",
        onOutputOfScale(INT_MAX), Must::KeepDrawing });
    {
        Scenario scenario;
        scenario.release = BufferRelease::Never;
        scenario.steps = {
            configureTo(800, 600),
            [](HostileCompositor& compositor) {
                compositor.configure(640, 480);
                compositor.closeAfter(300ms);
            },
        };
        rows.push_back({ "NeverReleasesABuffer",
            "releases no buffer, configures the window twice and closes it 300 ms later", scenario,
            Must::ExitOnClose });
    }
    {
        Scenario scenario;
        scenario.steps = { closeWindow };
        rows.push_back({ "ClosesRightAfterTheFirstFrame", "closes the window at its first frame",
            scenario, Must::ExitOnClose });
    }
    {
        Scenario scenario;
        scenario.steps = {
            [](HostileCompositor& compositor) { compositor.churnOutputs(3000, 100); },
            closeWindow,
        };
        rows.push_back({ "AddsAndRemovesThousandsOfOutputs",
            "adds 3000 outputs of scales 1 and 2, a hundred at a time, enters each and removes "
            "it again, then configures the window anew",
            scenario, Must::KeepDrawing });
    }
    return rows;
}

// GoogleTest names a failing row by its name rather than by its bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class WaylandHostileCompositor : public testing::TestWithParam<Row> { };

TEST_P(WaylandHostileCompositor, TheProgramDoesWhatItMust)
{
    const Row& row = GetParam();
    SCOPED_TRACE(std::string("the compositor ") + row.does);
    HostileCompositor compositor(row.scenario);
    // No session bus: the desktop's services have tests of their own.
    AppProcess app(onWayland(compositor.display(), { { "DBUS_SESSION_BUS_ADDRESS", "" } }));

    if (row.must == Must::EndWithOneLine) {
        ASSERT_TRUE(waitUntil(
            [&] { return compositor.report().disconnectedAt.has_value(); }, scenarioLimit))
            << "the compositor never got to end the connection; " << describe(compositor.report())
            << "\nthe program's error output:\n"
            << app.standardError();
    }
    const bool ended = row.must == Must::EndWithOneLine;
    const auto limit = ended ? lostConnectionLimit : scenarioLimit;
    const auto status = app.waitForExit(limit);
    const auto exitedAt = Clock::now();
    const auto report = compositor.report();
    ASSERT_TRUE(status) << "the program still runs " << limit.count() << " s after "
                        << (ended ? "its compositor ended the connection" : "it started") << "; "
                        << describe(report) << "\nthe program's error output:\n"
                        << app.standardError();
    const auto error = app.standardError();
    EXPECT_TRUE(report.violations.empty())
        << "the program sent what a compositor refuses; " << describe(report);
    EXPECT_EQ(report.stepsRun, report.steps)
        << "the program stopped drawing before the scenario's end; " << describe(report)
        << "\nthe program's error output:\n"
        << error;
    EXPECT_EQ(app.standardOutput(), "");

    switch (row.must) {
    case Must::EndWithOneLine: {
        EXPECT_EQ(*status, 1) << error;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find('\n'), error.size() - 1) << "not exactly one line:\n" << error;
        EXPECT_NE(error.find("the Wayland compositor \"wayland-hostile\""), std::string::npos)
            << error;
        EXPECT_NE(error.find(row.says), std::string::npos)
            << "the line does not say \"" << row.says << "\":\n"
            << error;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            exitedAt - *report.disconnectedAt);
        RecordProperty("millisecondsToExit", static_cast<int>(took.count()));
        RecordProperty("errorOutput", error.substr(0, error.size() - 1));
        break;
    }
    case Must::KeepDrawing:
        EXPECT_GE(report.frames, 2) << describe(report);
        [[fallthrough]];
    case Must::ExitOnClose:
        EXPECT_EQ(*status, 0) << "the program did not exit 0 on the close: " << error << "\n"
                              << describe(report);
        // Notes (such as the one on a window larger than the largest frame) are all it says.
        for (std::size_t start = 0; start < error.size();) {
            const auto end = std::min(error.find('\n', start), error.size());
            EXPECT_EQ(error.compare(start, 6, "note: "), 0)
                << "not a note: " << error.substr(start, end - start);
            start = end + 1;
        }
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, WaylandHostileCompositor, testing::ValuesIn(rows()),
    [](const testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

} // namespace
} // namespace host::test
