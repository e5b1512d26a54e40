// The program's window on KWin at fractional scales: what the output shows of it is exactly the
// headless host's frame at lround(logical × scale) device pixels, at its first size, after
// resizes and after the output's scale changes under it; and a close from KWin ends the program
// with 0.
#include "tests/host/wayland/kwin/kwin_output_scale.h"
#include "tests/host/wayland/kwin/kwin_session.h"
#include "tests/host/wayland/wayland_test_support.h"
#include "tests/host/x11/x11_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

namespace host::test {
namespace {

constexpr const char* caption = "New Version Installer";

// 1920×1200 device pixels is a whole number of logical pixels at both scales (1536×960 and
// 1280×800); on other sizes KWin rounds the logical output and resamples what it shows.
constexpr int outputWidth = 1920;
constexpr int outputHeight = 1200;

int devicePixels(int logical, double scale)
{
    return static_cast<int>(std::lround(logical * scale));
}

// KWin rounds each window edge to device pixels by itself: a window whose logical position is
// not a whole number of device pixels is shown a row short and blurred, whatever the client
// draws. Multiples of 4 are whole at 1.25 and at 1.5.
int wholeDevicePosition(int logical) { return logical / 4 * 4; }

struct Scale125 {
    static constexpr double value = 1.25;
};
struct Scale150 {
    static constexpr double value = 1.5;
};

/// One KWin per scale, shared by the tests at that scale, each of which starts the program anew.
template <typename Scale> class KwinWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        try {
            s_kwin = std::make_unique<KwinSession>(outputWidth, outputHeight, Scale::value);
        } catch (const KwinUnavailable& error) {
            s_unavailable = error.what();
        }
    }
    static void TearDownTestSuite() { s_kwin.reset(); }

    void SetUp() override
    {
        if (!s_kwin)
            GTEST_SKIP() << "KWin is not available: " << s_unavailable;
    }

    void TearDown() override
    {
        if (HasFailure() && s_kwin)
            std::fprintf(
                stderr, "--- KWin's log ---\n%s--- end of KWin's log ---\n", s_kwin->log().c_str());
    }

    KwinSession& kwin() { return *s_kwin; }
    static double scale() { return Scale::value; }

    /// The program's window once KWin has mapped it; nullopt when it has not within the limit.
    std::optional<KwinWindowGeometry> waitForWindow()
    {
        std::optional<KwinWindowGeometry> geometry;
        waitUntil(
            [&] {
                geometry = kwin().windowGeometry(caption);
                return geometry && geometry->width > 0 && geometry->height > 0;
            },
            settleTimeout);
        return geometry;
    }

    /// Gives the window `wanted` and waits until KWin shows it there at that size (after a
    /// resize, once the program has drawn a buffer for it); false when it does not in time.
    bool place(const KwinWindowGeometry& wanted)
    {
        if (!kwin().setWindowGeometry(caption, wanted))
            return false;
        return waitUntil(
            [&] {
                const auto now = kwin().windowGeometry(caption);
                return now && now->x == wanted.x && now->y == wanted.y && now->width == wanted.width
                    && now->height == wanted.height;
            },
            settleTimeout);
    }

    /// Whether the output shows exactly the headless frame where KWin has the window (its
    /// client area, cropped from a screenshot of the whole output).
    ::testing::AssertionResult showsHeadlessFrame(
        const KwinWindowGeometry& window, const std::string& name, double scale = Scale::value)
    {
        const PixelRect area { devicePixels(window.x, scale), devicePixels(window.y, scale),
            devicePixels(window.width, scale), devicePixels(window.height, scale) };
        const auto expected = headlessFrame(area.width, area.height, scale).surface;
        const WindowCapture capture = [&]() -> std::optional<ui::Surface> {
            const auto output = kwin().captureOutput();
            return output ? crop(*output, area) : std::nullopt;
        };
        auto shown = showsWithin(capture, expected, name);
        if (!shown)
            shown << "\n(window at " << window.x << "," << window.y << " " << window.width << "x"
                  << window.height << " logical, " << area.width << "x" << area.height
                  << " device pixels at scale " << scale << ") " << kwin().lastError();
        return shown;
    }

    AppProcess startProgram()
    {
        return AppProcess(onWayland(kwin().display(), { { "UI_DEBUG_STATS", "1" } }));
    }

    static std::string name(const char* what)
    {
        return "kwin-" + std::to_string(static_cast<int>(std::lround(scale() * 100))) + "-" + what;
    }

private:
    static inline std::unique_ptr<KwinSession> s_kwin;
    static inline std::string s_unavailable;
};

class ScaleNames {
public:
    template <typename Scale> static std::string GetName(int)
    {
        return std::is_same_v<Scale, Scale125> ? "Scale125" : "Scale150";
    }
};

using Scales = ::testing::Types<Scale125, Scale150>;
TYPED_TEST_SUITE(KwinWindow, Scales, ScaleNames);

TYPED_TEST(KwinWindow, ShowsTheHeadlessFrameAtItsFirstSize)
{
    AppProcess app = this->startProgram();
    const auto first = this->waitForWindow();
    ASSERT_TRUE(first) << "KWin shows no window captioned \"" << caption
                       << "\"; the program's error output: " << app.standardError();
    // KWin 5.27 leaves the first size to the client (a 0×0 configure): the program's own.
    EXPECT_EQ(first->width, 1280);
    EXPECT_EQ(first->height, 720);
    // Wherever KWin put it, but at a position of whole device pixels.
    const KwinWindowGeometry moved { wholeDevicePosition(std::min(first->x, 40)),
        wholeDevicePosition(std::min(first->y, 40)), first->width, first->height };
    ASSERT_TRUE(this->place(moved))
        << "KWin did not move the window to " << moved.x << "," << moved.y;
    EXPECT_TRUE(this->showsHeadlessFrame(moved, this->name("first")));
    ASSERT_TRUE(app.running()) << app.standardError();
}

TYPED_TEST(KwinWindow, ShowsTheHeadlessFrameAfterEachResize)
{
    AppProcess app = this->startProgram();
    ASSERT_TRUE(this->waitForWindow()) << app.standardError();
    // Device sizes that are whole, or round from .25 (down), .5 or .75 (up); and a large one
    // after a small one, so that the buffers must grow again.
    const KwinWindowGeometry sizes[] = {
        { 40, 40, 800, 600 },
        { 100, 60, 501, 351 },
        { 8, 12, 1002, 703 },
        { 40, 40, 320, 240 },
        { 0, 0, 1200, 760 },
    };
    for (const auto& size : sizes) {
        const std::string label = std::to_string(size.width) + "x" + std::to_string(size.height);
        ASSERT_TRUE(this->place(size))
            << "KWin did not show the window at " << label << " after the resize; it has it at " <<
            [&] {
                const auto now = this->kwin().windowGeometry(caption);
                return now ? std::to_string(now->width) + "x" + std::to_string(now->height)
                           : std::string("no size");
            }()
            << "; the program's error output: " << app.standardError();
        EXPECT_TRUE(this->showsHeadlessFrame(size, this->name(label.c_str())));
    }
    ASSERT_TRUE(app.running()) << app.standardError();
}

TYPED_TEST(KwinWindow, ClosingItThroughKwinEndsTheProgramWithZero)
{
    AppProcess app = this->startProgram();
    ASSERT_TRUE(this->waitForWindow()) << app.standardError();
    const KwinWindowGeometry size { 40, 40, 640, 427 };
    ASSERT_TRUE(this->place(size)) << app.standardError();

    ASSERT_TRUE(this->kwin().closeWindow(caption)) << this->kwin().lastError();
    const auto status = app.waitForExit(settleTimeout);
    ASSERT_TRUE(status) << "the program still runs 10 s after KWin closed its window";
    EXPECT_EQ(*status, 0) << app.standardError();

    // What it drew last: the size KWin gave, at KWin's scale, with the frame left to KWin.
    const auto stats = parsePrintedWaylandStats(app.standardError());
    ASSERT_TRUE(stats) << "no \"wayland stats:\" line in: " << app.standardError();
    EXPECT_EQ(stats->scale, this->scale());
    EXPECT_EQ(stats->logicalWidth, size.width);
    EXPECT_EQ(stats->logicalHeight, size.height);
    EXPECT_EQ(stats->bufferWidth, devicePixels(size.width, this->scale()));
    EXPECT_EQ(stats->bufferHeight, devicePixels(size.height, this->scale()));
    EXPECT_EQ(stats->decorations, "server") << "KWin offers zxdg_decoration_manager_v1";
}

TYPED_TEST(KwinWindow, ShowsTheHeadlessFrameAgainWhenTheOutputScaleChanges)
{
#ifndef UI_KWIN_OUTPUT_MANAGEMENT
    GTEST_SKIP() << "built without plasma-wayland-protocols, which has KWin's output management "
                    "protocol: install it and configure again";
#else
    AppProcess app = this->startProgram();
    ASSERT_TRUE(this->waitForWindow()) << app.standardError();
    // 427 rows are 533.75 device rows at 1.25 and 640.5 at 1.5: both round, each its own way.
    const KwinWindowGeometry window { 40, 40, 640, 427 };
    ASSERT_TRUE(this->place(window)) << app.standardError();
    ASSERT_TRUE(this->showsHeadlessFrame(window, this->name("before-scale-change")));

    const WaylandDisplay& display = this->kwin().display();
    // The output gets the suite's scale back whatever happens, for the tests after this one.
    struct ScaleRestorer {
        const WaylandDisplay& display;
        double scale;
        ~ScaleRestorer() { setKwinOutputScale(display, scale); }
    } restorer { display, this->scale() };
    const double other = this->scale() == 1.25 ? 1.5 : 1.25;
    ASSERT_EQ(setKwinOutputScale(display, other), "");
    // KWin keeps the window's logical geometry; placed again in case it moved it.
    ASSERT_TRUE(this->place(window)) << app.standardError();
    EXPECT_TRUE(this->showsHeadlessFrame(window, this->name("after-scale-change"), other));

    ASSERT_EQ(setKwinOutputScale(display, this->scale()), "");
    ASSERT_TRUE(this->place(window)) << app.standardError();
    EXPECT_TRUE(this->showsHeadlessFrame(window, this->name("scale-changed-back")));
    ASSERT_TRUE(app.running()) << app.standardError();
#endif
}

} // namespace
} // namespace host::test
