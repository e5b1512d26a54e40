// The program on a headless weston 10, a compositor that draws no window frames: libdecor draws
// one around the window, the client area inside it is the headless host's frame pixel for
// pixel, and a compositor killed under the program ends it with one line.
#include "tests/host/wayland/wayland_test_support.h"
#include "tests/support/pixel_compare.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace host::test {
namespace {

// Logical pixels. weston places a new window's surface (the client area, without libdecor's
// title bar above it) at a random point from which the surface fits; this much room leaves
// the title bar on the output at the point weston 10 picks first.
constexpr int outputWidth = 1400;
constexpr int outputHeight = 1000;
constexpr int windowWidth = 1280;
constexpr int windowHeight = 720;

/// Why weston cannot be used here (not installed, would not start): tests skip with its text.
class WestonUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One headless weston with the pixman renderer (the headless backend draws nothing without
/// it), the desktop shell and --debug (weston-screenshooter needs it), on one output of
/// outputWidth x outputHeight logical pixels at `scale`, in a runtime folder of its own. Ended
/// and reaped when it goes out of scope.
class WestonSession {
public:
    explicit WestonSession(int scale = 1)
        : m_folder("weston-test")
        , m_shots(m_folder.root() + "/shots")
    {
        for (const char* tool : { "weston", "weston-screenshooter" }) {
            if (!findOnPath(tool))
                throw WestonUnavailable(std::string(tool)
                    + " is not installed: install the weston package (scripts/test does)");
        }
        std::filesystem::create_directory(m_shots);
        // No panel: it is drawn over the top of the output, where weston may place the title
        // bar.
        const auto config = m_folder.writeFile("weston.ini", "[shell]\npanel-position=none\n");
        auto arguments = unprivilegedLauncher();
        for (std::string argument : { "weston", "--backend=headless-backend.so", "--use-pixman",
                 "--socket=wayland-1", "--debug", "--idle-time=0" })
            arguments.push_back(argument);
        arguments.push_back("--width=" + std::to_string(outputWidth));
        arguments.push_back("--height=" + std::to_string(outputHeight));
        arguments.push_back("--scale=" + std::to_string(scale));
        arguments.push_back("--config=" + config);
        m_weston = std::make_unique<ServiceProcess>(arguments,
            EnvironmentChanges { { "XDG_RUNTIME_DIR", m_folder.runtimeDir() },
                { "HOME", m_folder.home() }, { "WAYLAND_DISPLAY", std::nullopt },
                { "WAYLAND_SOCKET", std::nullopt }, { "DISPLAY", std::nullopt } });
        const auto socket = m_folder.waitForWaylandSocket();
        if (!socket || !m_weston->running())
            throw WestonUnavailable("weston did not start: " + m_weston->log());
        m_display = { m_folder.runtimeDir(), *socket };
    }

    WestonSession(const WestonSession&) = delete;
    WestonSession& operator=(const WestonSession&) = delete;

    const WaylandDisplay& display() const { return m_display; }

    /// The whole output as weston-screenshooter takes it, or nullopt when it failed.
    std::optional<ui::Surface> screenshot()
    {
        // The tool names its file after the current second, in the folder it runs in.
        for (const auto& entry : std::filesystem::directory_iterator(m_shots))
            std::filesystem::remove(entry.path());
        const auto result
            = runProgram({ "sh", "-c", "cd \"$1\" && exec weston-screenshooter", "sh", m_shots },
                onWayland(m_display));
        if (result.exitCode != 0)
            return std::nullopt;
        for (const auto& entry : std::filesystem::directory_iterator(m_shots))
            return readScreenshot(entry.path().string());
        return std::nullopt;
    }

    /// Kills weston at once (SIGKILL), as a crash would, and reaps it.
    void kill() { m_weston->killGroup(); }

    /// Ends weston as a session's end would (SIGTERM) and reaps it.
    void stop() { m_weston->stop(); }

    std::string log() const { return m_weston->log(); }

private:
    RuntimeFolder m_folder;
    std::string m_shots;
    std::unique_ptr<ServiceProcess> m_weston;
    WaylandDisplay m_display;
};

/// Where `expected` starts in `screen`: the first place where its top rows appear whole. The
/// top bar's rows are one colour across the width, but weston shows no other run of them that
/// long, and the rows above the client area are libdecor's title bar, never the page.
std::optional<PixelRect> findClientArea(const ui::Surface& screen, const ui::Surface& expected)
{
    constexpr int rowsMatched = 4;
    const int width = expected.width();
    for (int y = 0; y + expected.height() <= screen.height(); ++y) {
        for (int x = 0; x + width <= screen.width(); ++x) {
            bool same = true;
            for (int row = 0; row < rowsMatched && same; ++row) {
                const auto* shown = screen.data() + (y + row) * screen.width() + x;
                const auto* wanted = expected.data() + row * width;
                same = std::equal(wanted, wanted + width, shown);
            }
            if (same)
                return PixelRect { x, y, width, expected.height() };
        }
    }
    return std::nullopt;
}

/// A capture of the program's client area wherever weston placed it, and where it was.
WindowCapture clientAreaOn(
    WestonSession& weston, const ui::Surface& expected, std::optional<PixelRect>& where)
{
    return [&weston, &expected, &where]() -> std::optional<ui::Surface> {
        const auto screen = weston.screenshot();
        if (!screen)
            return std::nullopt;
        where = findClientArea(*screen, expected);
        if (!where)
            return std::nullopt;
        return crop(*screen, *where);
    };
}

/// Whether the 16 columns above the left end of `clientArea` are one colour for 16 rows (or
/// up to the output's top): a title bar, where without a frame weston's patterned background
/// would show.
::testing::AssertionResult titleBarAbove(const ui::Surface& screen, const PixelRect& clientArea)
{
    constexpr int columns = 16;
    const int rows = std::min(16, clientArea.y);
    if (rows < 4)
        return ::testing::AssertionFailure()
            << "the client area starts at row " << clientArea.y
            << ": weston placed the title bar off the output; give the output more room";
    const auto block = crop(screen, { clientArea.x, clientArea.y - rows, columns, rows });
    if (!block)
        return ::testing::AssertionFailure() << "the rows above the client area are off screen";
    const auto first = block->data()[0];
    for (int i = 0; i < columns * rows; ++i) {
        if (block->data()[i] != first)
            return ::testing::AssertionFailure()
                << "the " << columns << " x " << rows
                << " pixels above the client area's left corner are not one colour, so no "
                   "title bar is drawn there";
    }
    return ::testing::AssertionSuccess();
}

// libdecor draws the frame (weston offers no server-side one) and leaves the page's pixels
// alone. weston's scale is fixed when it starts: one weston at each; at 2 the program draws its
// buffer at twice the logical size, and libdecor its frame at the output's scale too.
TEST(WestonWindow, LibdecorFramesItAndTheClientAreaIsTheHeadlessFrameAtScalesOneAndTwo)
{
    for (const int scale : { 1, 2 }) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        std::unique_ptr<WestonSession> weston;
        try {
            weston = std::make_unique<WestonSession>(scale);
        } catch (const WestonUnavailable& unavailable) {
            GTEST_SKIP() << unavailable.what();
        }
        const auto expected = headlessFrame(scale * windowWidth, scale * windowHeight, scale);
        AppProcess app(onWayland(weston->display()));
        const std::string name = "weston-libdecor-scale-" + std::to_string(scale);
        std::optional<PixelRect> where;
        ASSERT_TRUE(
            showsWithin(clientAreaOn(*weston, expected.surface, where), expected.surface, name))
            << "weston's log:\n"
            << weston->log() << "\nthe program's error output:\n"
            << app.standardError();
        const auto screen = weston->screenshot();
        ASSERT_TRUE(screen);
        EXPECT_TRUE(titleBarAbove(*screen, *where))
            << "the screen is in " << ui::test::writeTestImage(name + "-screen", *screen);
        // A normal run prints nothing, libdecor and its drawing plug-in included.
        EXPECT_EQ(app.standardOutput(), "");
        EXPECT_EQ(app.standardError(), "");
        EXPECT_TRUE(app.running());
    }
}

// A compositor that goes (killed, or ended as a session's end would) ends the program with exit
// 1 and one line. weston closes no window from outside (no seat, no IPC), so that exit is also
// where the stats come: they say libdecor drew the frame.
TEST(WestonCompositorLoss, EndsTheProgramWithOneLineAndExit1)
{
    const struct {
        const char* what;
        bool kill;
        bool stats;
    } cases[] = {
        { "killed", true, false },
        { "ended, with the stats asked for", false, true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        std::unique_ptr<WestonSession> weston;
        try {
            weston = std::make_unique<WestonSession>();
        } catch (const WestonUnavailable& unavailable) {
            GTEST_SKIP() << unavailable.what();
        }
        const auto expected = headlessFrame(windowWidth, windowHeight, 1.0);
        EnvironmentChanges more;
        if (test.stats)
            more.emplace_back("UI_DEBUG_STATS", "1");
        AppProcess app(onWayland(weston->display(), more));
        std::optional<PixelRect> where;
        ASSERT_TRUE(showsWithin(
            clientAreaOn(*weston, expected.surface, where), expected.surface, "weston-before-end"))
            << app.standardError();

        if (test.kill)
            weston->kill();
        else
            weston->stop();
        const auto status = app.waitForExit(settleTimeout);
        ASSERT_TRUE(status) << "the program still runs " << settleTimeout.count()
                            << " s after its compositor went";
        EXPECT_EQ(*status, 1);
        EXPECT_EQ(app.standardOutput(), "");
        const auto error = app.standardError();
        if (!test.stats) {
            EXPECT_FALSE(error.empty());
            EXPECT_EQ(error.find('\n'), error.size() - 1) << "not exactly one line:\n" << error;
            continue;
        }
        const auto stats = parsePrintedWaylandStats(error);
        ASSERT_TRUE(stats) << "no wayland stats line in:\n" << error;
        EXPECT_EQ(stats->decorations, "libdecor");
        EXPECT_EQ(stats->scale, 1.0);
        EXPECT_EQ(stats->bufferWidth, windowWidth);
        EXPECT_EQ(stats->bufferHeight, windowHeight);
        EXPECT_EQ(stats->logicalWidth, windowWidth);
        EXPECT_EQ(stats->logicalHeight, windowHeight);
        EXPECT_GE(stats->configures, 1);
    }
}

} // namespace
} // namespace host::test
