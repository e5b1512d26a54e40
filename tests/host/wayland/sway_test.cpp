// The program on sway (headless): its window's pixels in grim's screenshots equal the headless
// host's at scales 1 and 2, after a resize and on a second output of another scale; sway's kill
// ends it with exit code 0; input through the seat changes neither pixels nor work.
#include "program_name.h"
#include "tests/host/wayland/sway_session.h"

#include <algorithm>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace host::test {
namespace {

// The window is known by the application id the build sets.
const std::string appIdCriteria = std::string("[app_id=\"") + ui::appId + "\"]";
constexpr const char* titleCriteria = "[title=\"New Version Installer\"]";

/// Whether libwayland's debug log (WAYLAND_DEBUG=1) shows the client receiving `event` (e.g.
/// "key") on an object of `interface` (e.g. "wl_keyboard"); requests it sent do not count.
bool receivedEvent(const std::string& log, const std::string& interface, const std::string& event)
{
    std::size_t at = 0;
    while ((at = log.find(interface + "@", at)) != std::string::npos) {
        const auto newline = log.rfind('\n', at);
        const auto begin = newline == std::string::npos ? 0 : newline + 1;
        const auto end = log.find('\n', at);
        const std::string line
            = log.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        const auto dot = line.find('.', line.find(interface + "@"));
        if (line.find(" -> ") == std::string::npos && dot != std::string::npos
            && line.compare(dot + 1, event.size() + 1, event + "(") == 0)
            return true;
        at += interface.size();
    }
    return false;
}

class SwayWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        try {
            s_session = std::make_unique<SwaySession>();
        } catch (const SwayUnavailable& error) {
            s_whyNot = error.what();
        }
    }
    static void TearDownTestSuite() { s_session.reset(); }

    void SetUp() override
    {
        if (!s_session)
            GTEST_SKIP() << s_whyNot;
    }

    // Whatever a test changed, the next one finds sway as it started: one output at scale 1,
    // with the focus.
    void TearDown() override
    {
        if (!s_session)
            return;
        try {
            for (const auto& output : sway().query("get_outputs")) {
                const std::string name = output.value("name", "");
                if (name != "HEADLESS-1" && output.value("active", false))
                    sway().command("output " + name + " disable");
            }
            sway().command("output HEADLESS-1 scale 1");
            sway().command("focus output HEADLESS-1");
        } catch (const std::exception& error) {
            ADD_FAILURE() << "cannot put sway back as it started: " << error.what();
        }
    }

    SwaySession& sway() { return *s_session; }

    /// The program on this sway, printing its counts at exit when `stats` is set.
    std::unique_ptr<AppProcess> start(bool stats = true, EnvironmentChanges more = {})
    {
        if (stats)
            more.emplace_back("UI_DEBUG_STATS", "1");
        return std::make_unique<AppProcess>(sway().clientEnvironment(more));
    }

    /// The program's window once sway shows it on `output`, or nullopt (with a failure
    /// recorded) when it is not there within the time limit.
    std::optional<SwayWindow> windowOn(AppProcess& app, const std::string& output)
    {
        std::optional<SwayWindow> window;
        if (waitUntil([&] {
                window = sway().findWindow(app.pid());
                return window && window->output == output;
            }))
            return window;
        if (!window)
            ADD_FAILURE() << "sway never mapped a window of the program (pid " << app.pid()
                          << "); still running: " << app.running() << "; its errors:\n"
                          << app.standardError();
        else
            ADD_FAILURE() << "the window is on " << window->output << ", not on " << output;
        return std::nullopt;
    }

    /// Whether the program's window, once on `output` at `scale`, shows exactly the headless
    /// host's frame for its client area. Returns the window it found.
    std::optional<SwayWindow> expectExact(
        AppProcess& app, const std::string& name, const std::string& output, int scale)
    {
        const auto window = windowOn(app, output);
        if (!window)
            return std::nullopt;
        EXPECT_EQ(window->scale, scale) << name;
        const auto area = window->physical();
        const auto expected = headlessFrame(area.width, area.height, scale).surface;
        EXPECT_TRUE(showsWithin(sway().windowOf(app.pid()), expected, name))
            << "client area " << window->logical.width << "x" << window->logical.height
            << " logical at " << window->logical.x << "," << window->logical.y << " on " << output
            << " at scale " << scale;
        return window;
    }

    /// Asks sway to close the window (`criteria` kill) and waits for the program's exit code.
    std::optional<int> killThrough(AppProcess& app, const std::string& criteria)
    {
        sway().command(criteria + " kill");
        return app.waitForExit(settleTimeout);
    }

private:
    static std::unique_ptr<SwaySession> s_session;
    static std::string s_whyNot;
};

std::unique_ptr<SwaySession> SwayWindowTest::s_session;
std::string SwayWindowTest::s_whyNot;

// A tiled window gets sway's size after the program's own first one; the frame it then shows,
// and the size it says it drew, are those of the client area at the output's scale.
TEST_F(SwayWindowTest, TiledWindowShowsTheHeadlessFrameExactlyAtScalesOneAndTwo)
{
    for (const int scale : { 1, 2 }) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        sway().command("output HEADLESS-1 scale " + std::to_string(scale));
        auto app = start();
        const auto window
            = expectExact(*app, "sway-tiled-scale-" + std::to_string(scale), "HEADLESS-1", scale);
        EXPECT_EQ(killThrough(*app, appIdCriteria), 0) << app->standardError();
        const auto printed = parsePrintedWaylandStats(app->standardError());
        ASSERT_TRUE(printed) << app->standardError();
        ASSERT_TRUE(window);
        EXPECT_FALSE(window->floating);
        EXPECT_EQ(printed->scale, scale);
        EXPECT_EQ(printed->logicalWidth, window->logical.width);
        EXPECT_EQ(printed->logicalHeight, window->logical.height);
        EXPECT_EQ(printed->bufferWidth, window->logical.width * scale);
        EXPECT_EQ(printed->bufferHeight, window->logical.height * scale);
        EXPECT_EQ(printed->decorations, "server");
    }
}

// The output's scale changed under a running window: sway sends the new scale before the new
// size, so a frame at the old size may show first; the window ends exact at each scale.
TEST_F(SwayWindowTest, OutputScaleChangedUnderTheWindowIsExactAgain)
{
    auto app = start();
    EXPECT_TRUE(expectExact(*app, "sway-scale-before", "HEADLESS-1", 1));
    sway().command("output HEADLESS-1 scale 2");
    EXPECT_TRUE(expectExact(*app, "sway-scale-changed-to-2", "HEADLESS-1", 2));
    sway().command("output HEADLESS-1 scale 1");
    EXPECT_TRUE(expectExact(*app, "sway-scale-changed-back-to-1", "HEADLESS-1", 1));
    EXPECT_EQ(killThrough(*app, appIdCriteria), 0) << app->standardError();
    const auto printed = parsePrintedWaylandStats(app->standardError());
    ASSERT_TRUE(printed) << app->standardError();
    EXPECT_EQ(printed->scale, 1);
}

// Made floating and resized, the window takes the new size (the asked one less sway's title bar
// and borders) and shows it exactly; tiled again, it grows back and is exact again.
TEST_F(SwayWindowTest, ResizedWindowIsExactAtItsNewSize)
{
    auto app = start();
    const auto tiled = expectExact(*app, "sway-before-resize", "HEADLESS-1", 1);
    ASSERT_TRUE(tiled);
    sway().command(appIdCriteria
        + " floating enable, resize set width 500 px height 350 px, move position 100 100");
    const auto floating = expectExact(*app, "sway-resized-500x350", "HEADLESS-1", 1);
    ASSERT_TRUE(floating);
    EXPECT_TRUE(floating->floating);
    EXPECT_EQ(floating->logical.width, 496);
    EXPECT_LT(floating->logical.height, 350);
    EXPECT_EQ(floating->logical.x, 102);
    sway().command(appIdCriteria + " floating disable");
    const auto again = expectExact(*app, "sway-tiled-again", "HEADLESS-1", 1);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->logical.width, tiled->logical.width);
    EXPECT_EQ(again->logical.height, tiled->logical.height);
    EXPECT_EQ(killThrough(*app, appIdCriteria), 0) << app->standardError();
    const auto printed = parsePrintedWaylandStats(app->standardError());
    ASSERT_TRUE(printed) << app->standardError();
    EXPECT_EQ(printed->bufferWidth, tiled->logical.width);
    EXPECT_EQ(printed->bufferHeight, tiled->logical.height);
}

// Moved to an output of scale 2 the window leaves one output and enters the other, switches its
// buffer scale and is exact there; moved back, exact at scale 1 again.
TEST_F(SwayWindowTest, MovedToAnOutputOfAnotherScaleIsExactThere)
{
    std::vector<std::string> before;
    for (const auto& output : sway().query("get_outputs"))
        before.push_back(output.value("name", ""));
    sway().command("create_output");
    std::string second;
    for (const auto& output : sway().query("get_outputs")) {
        const std::string name = output.value("name", "");
        if (std::find(before.begin(), before.end(), name) == before.end())
            second = name;
    }
    ASSERT_FALSE(second.empty()) << "create_output made no new output";
    sway().command("output " + second + " scale 2 position 1280 0");

    auto app = start();
    EXPECT_TRUE(expectExact(*app, "sway-first-output", "HEADLESS-1", 1));
    sway().command(appIdCriteria + " move container to output " + second);
    const auto moved = expectExact(*app, "sway-second-output-scale-2", second, 2);
    sway().command(appIdCriteria + " move container to output HEADLESS-1");
    EXPECT_TRUE(expectExact(*app, "sway-back-on-first-output", "HEADLESS-1", 1));
    EXPECT_EQ(killThrough(*app, appIdCriteria), 0) << app->standardError();
    const auto printed = parsePrintedWaylandStats(app->standardError());
    ASSERT_TRUE(printed) << app->standardError();
    EXPECT_EQ(printed->scale, 1);
    ASSERT_TRUE(moved);
}

// Without UI_DEBUG_STATS the program prints nothing, from start to sway's kill by its title.
TEST_F(SwayWindowTest, NormalRunPrintsNothingAndKillEndsItWithZero)
{
    auto app = start(false);
    EXPECT_TRUE(expectExact(*app, "sway-quiet-run", "HEADLESS-1", 1));
    EXPECT_EQ(killThrough(*app, titleCriteria), 0);
    EXPECT_EQ(app->standardOutput(), "");
    EXPECT_EQ(app->standardError(), "");
}

// Keys (through a virtual keyboard) and pointer motion, clicks and scrolling (through a virtual
// pointer, which also makes the seat gain and lose its pointer) change no pixel, and the program
// does exactly the work of a run that got no input at all.
TEST_F(SwayWindowTest, InputStormChangesNoPixelAndNoWork)
{
    if (!findOnPath("wtype"))
        GTEST_SKIP() << "wtype is not installed: install the wtype package (scripts/test does)";

    auto quiet = start();
    const auto window = expectExact(*quiet, "sway-before-storm-quiet", "HEADLESS-1", 1);
    ASSERT_TRUE(window);
    ASSERT_EQ(killThrough(*quiet, appIdCriteria), 0) << quiet->standardError();
    const auto quietStats = parsePrintedStats(quiet->standardError());
    ASSERT_TRUE(quietStats) << quiet->standardError();

    // libwayland's own log shows that the storm reached the program, so that a storm lost on
    // the way cannot pass for one that changed nothing.
    auto app = start(true, { { "WAYLAND_DEBUG", "1" } });
    ASSERT_TRUE(expectExact(*app, "sway-before-storm", "HEADLESS-1", 1));
    const auto area = window->logical;
    // wtype reads its text in the locale's encoding: in a C locale it refuses the Cyrillic.
    const auto clientEnvironment = sway().clientEnvironment({ { "LC_ALL", "C.UTF-8" } });
    const std::vector<std::vector<std::string>> storm = {
        { "wtype", "Hello, world! 123" },
        { "wtype", "-k", "Return", "-k", "Escape", "-k", "Tab", "-k", "BackSpace", "-k", "F10" },
        { "wtype", "-M", "ctrl", "-k", "q", "-m", "ctrl", "-M", "alt", "-k", "F4", "-m", "alt" },
        { "wtype", "-M", "shift", "-k", "Left", "-k", "Up", "-m", "shift", "-k", "space" },
        { UI_VIRTUAL_POINTER, "at", std::to_string(area.x + area.width / 2),
            std::to_string(area.y + area.height / 2), "1280", "800", "by", "10", "5", "by", "-30",
            "20", "press", "272", "release", "272", "press", "273", "release", "273", "press",
            "274", "by", "40", "40", "release", "274", "scroll", "10", "scroll", "-10", "wait",
            "20", "at", std::to_string(area.x + 5), std::to_string(area.y + 5), "1280", "800",
            "press", "272", "by", "200", "100", "release", "272" },
        { "wtype", "Шинэ" },
    };
    for (const auto& command : storm) {
        const auto result = runProgram(command, clientEnvironment);
        EXPECT_EQ(result.exitCode, 0) << describe(command, result);
    }
    const auto expected = headlessFrame(area.width, area.height, 1).surface;
    EXPECT_TRUE(keepsShowing(sway().windowOf(app->pid()), expected, "sway-after-storm", 300ms));
    EXPECT_TRUE(app->running()) << app->standardError();
    ASSERT_EQ(killThrough(*app, appIdCriteria), 0) << app->standardError();
    const auto log = app->standardError();
    for (const auto& [interface, event] :
        std::vector<std::pair<std::string, std::string>> { { "wl_keyboard", "key" },
            { "wl_keyboard", "modifiers" }, { "wl_pointer", "enter" }, { "wl_pointer", "motion" },
            { "wl_pointer", "button" }, { "wl_pointer", "axis" }, { "wl_seat", "capabilities" } })
        EXPECT_TRUE(receivedEvent(log, interface, event))
            << "the program never got " << interface << "." << event << " during the storm";
    const auto stormStats = parsePrintedStats(app->standardError());
    ASSERT_TRUE(stormStats) << app->standardError();
    EXPECT_EQ(stormStats->builds, quietStats->builds);
    EXPECT_EQ(stormStats->layouts, quietStats->layouts);
    EXPECT_EQ(stormStats->paints, quietStats->paints);
    EXPECT_EQ(stormStats->frames, quietStats->frames);
}

// As libwayland's log tells it: the first buffer waits for the first configure (acknowledged
// first), and no buffer is attached again before sway has released it, through a new size, a
// scale change and back, each frame paced by the last one's frame callback. At the end only the
// frame shown holds memory.
TEST_F(SwayWindowTest, DrawsNothingBeforeTheFirstConfigureAndNoBufferSwayStillHolds)
{
    auto app = start(true, { { "WAYLAND_DEBUG", "1" } });
    ASSERT_TRUE(expectExact(*app, "sway-log-scale-1", "HEADLESS-1", 1));
    sway().command("output HEADLESS-1 scale 2");
    ASSERT_TRUE(expectExact(*app, "sway-log-scale-2", "HEADLESS-1", 2));
    sway().command(appIdCriteria + " floating enable, resize set width 400 px height 300 px");
    sway().command("output HEADLESS-1 scale 1");
    ASSERT_TRUE(expectExact(*app, "sway-log-floating", "HEADLESS-1", 1));
    ASSERT_EQ(killThrough(*app, appIdCriteria), 0) << app->standardError();

    static const std::regex request(R"(-> (\w+)@(\d+)\.(\w+)\(([^)]*)\))");
    static const std::regex event(R"(\] (\w+)@(\d+)\.(\w+)\(([^)]*)\))");
    static const std::regex buffer(R"(wl_buffer@(\d+))");
    bool acknowledged = false;
    int attaches = 0;
    int frameRequests = 0;
    std::map<std::string, bool> held;
    std::istringstream lines(app->standardError());
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, match, request)) {
            const std::string object = match[1];
            const std::string method = match[3];
            const std::string arguments = match[4];
            std::smatch id;
            if (object == "xdg_surface" && method == "ack_configure")
                acknowledged = true;
            if (object == "wl_shm_pool" && method == "create_buffer"
                && std::regex_search(arguments, id, buffer))
                held[id[1]] = false;
            if (object == "wl_surface" && method == "frame")
                ++frameRequests;
            if (object == "wl_surface" && method == "attach"
                && std::regex_search(arguments, id, buffer)) {
                ++attaches;
                EXPECT_TRUE(acknowledged) << "a buffer before the first configure: " << line;
                EXPECT_FALSE(held[id[1]]) << "attached again while sway held it: " << line;
                held[id[1]] = true;
            }
        } else if (std::regex_search(line, match, event) && match[1] == "wl_buffer"
            && match[3] == "release") {
            held[match[2]] = false;
        }
    }
    EXPECT_GE(attaches, 3) << "fewer frames than the sizes and scales shown";
    // Two frames' memory while sway held one and the next was drawn; one once it let go.
    const auto stats = parsePrintedWaylandStats(app->standardError());
    ASSERT_TRUE(stats) << "no stats line";
    EXPECT_EQ(stats->slots, 1) << "the frame before the one shown still holds its memory";
    EXPECT_EQ(frameRequests, attaches) << "each frame asks for the callback that paces the next";
}

// Its compositor gone (sway ended under it), the program says so in one line and exits 1.
TEST_F(SwayWindowTest, CompositorGoneEndsItWithOneLineAndExitCodeOne)
{
    // A sway of its own, since this one does not survive the test.
    SwaySession doomed;
    AppProcess app(doomed.clientEnvironment());
    EXPECT_TRUE(waitUntil([&] { return doomed.findWindow(app.pid()).has_value(); }))
        << app.standardError();
    doomed.stop();
    EXPECT_EQ(app.waitForExit(settleTimeout), 1) << app.standardError();
    const auto error = app.standardError();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(error.rfind("new-version-installer: ", 0), 0u) << error;
    EXPECT_EQ(app.standardOutput(), "");
}

} // namespace
} // namespace host::test
