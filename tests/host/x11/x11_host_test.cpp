// The X11 program in real windows under Xvfb: its pixels against the headless host's at each
// scale and size, input, exposure, its caption, closing, and the ways it can end or fail to start.
#include "host/x11/display_scale.h"
#include "tests/host/x11/x11_test_support.h"
#include "ui/paint/png.h"

#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>

namespace host::test {
namespace {

/// The scale the display's resources ask for, as the program reads it.
double desktopScale(TestDisplay& display)
{
    // Without a resources property the string is empty, which the parser turns into scale 1.
    return scaleFromResources(display.resources().value_or("").c_str());
}

// sizeName("scale", 1920, 1080) gives "scale-1920x1080"; windowShows uses it to name the images it
// compares.
std::string sizeName(const char* what, int width, int height)
{
    return std::string(what) + "-" + std::to_string(width) + "x" + std::to_string(height);
}

/// Whether the process has a System V shared memory segment mapped (MIT-SHM copies use one).
bool mapsSharedSegment(pid_t pid)
{
    // Mapped System V segments appear in maps with a path that starts with "/SYSV".
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find("/SYSV") != std::string::npos)
            return true;
    }
    return false;
}

// Each case starts a fresh program after setting the resources. The window's size is 1280 × 720
// times the scale (1.25 gives 1600 × 900), and its pixels must equal the headless host's frame at
// that size and scale.
TEST(X11Window, ShowsTheHeadlessPixelsAtEachDesktopScale)
{
    // Big enough for 1280 × 720 at scale 2: a window must be wholly on screen to be read.
    PrivateXvfb server(2600, 1500);
    TestDisplay display(server.name());
    const struct {
        std::optional<std::string> resources;
        double scale;
        int width;
        int height;
    } cases[] = {
        { std::nullopt, 1.0, 1280, 720 },
        { "Xft.dpi:\t144\n", 1.5, 1920, 1080 },
        { "Xcursor.size: 24\nXft.dpi: 192\n", 2.0, 2560, 1440 },
        { "Xft.dpi: 120\n", 1.25, 1600, 900 },
    };
    for (const auto& c : cases) {
        const std::string name = sizeName("scale", c.width, c.height);
        SCOPED_TRACE(name);
        // Set before the program starts, so it reads the scale at start-up; nullopt leaves the
        // server with no resources.
        display.setResources(c.resources);
        AppProcess app(onDisplay(server.name()));
        const auto window = display.waitForWindowOf(app.pid());
        ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
        EXPECT_EQ(display.size(*window), std::pair(c.width, c.height));
        const auto expected = headlessFrame(c.width, c.height, c.scale).surface;
        EXPECT_TRUE(display.windowShows(*window, expected, name));
        // Shown again from the frame kept, through shared memory where the server has it.
        coverAndUncover(display, *window);
        EXPECT_TRUE(display.windowShows(*window, expected, name + "-again"));
        // Each program is closed within the case, so the next case starts from a new process on
        // the same server.
        EXPECT_TRUE(closesWithSuccess(display, *window, app, 1s));
    }
}

// A scale change on a running window: the content is drawn again at the new scale while the window
// keeps 1280 × 720. nullopt removes the resources, which means scale 1 again.
TEST(X11Window, TakesANewDesktopScaleAndKeepsItsSize)
{
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    AppProcess app(onDisplay(server.name()));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    // The private server starts with no resources, so the first frame is at scale 1.
    ASSERT_TRUE(display.windowShows(*window, headlessFrame(1280, 720, 1.0).surface, "rescale-1"));

    const struct {
        std::optional<std::string> resources;
        double scale;
    } changes[] = { { "Xft.dpi: 192\n", 2.0 }, { "Xft.dpi: 168\n", 1.75 }, { std::nullopt, 1.0 } };
    for (const auto& change : changes) {
        const std::string name = "rescale-" + std::to_string(change.scale);
        SCOPED_TRACE(name);
        display.setResources(change.resources);
        EXPECT_TRUE(
            display.windowShows(*window, headlessFrame(1280, 720, change.scale).surface, name));
        EXPECT_EQ(display.size(*window), std::pair(1280, 720));
    }
    EXPECT_TRUE(closesWithSuccess(display, *window, app, 1s));
}

// Runs on the shared display at whatever scale its resources give, and includes one-pixel-wide and
// one-pixel-high sizes as edge cases.
TEST(X11Window, ShowsTheHeadlessPixelsForEverySizeItIsGiven)
{
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    TestDisplay display(shared);
    const double scale = desktopScale(display);
    // Through shared memory, and through XPutImage alone.
    for (const bool sharedMemory : { true, false }) {
        const std::string mode = sharedMemory ? "resize-shm" : "resize-putimage";
        SCOPED_TRACE(mode);
        // "0" counts as off under the program's switch rule, so only the second pass forces
        // XPutImage.
        AppProcess app(onDisplay(shared, { { "UI_X11_NO_SHM", sharedMemory ? "0" : "1" } }));
        const auto window = display.waitForWindowOf(app.pid());
        ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();

        const std::pair<int, int> sizes[] = { { 1, 1 }, { 10, 10 }, { 1, 720 }, { 1280, 1 },
            { 333, 222 }, { 1920, 1080 }, { 2, 3 }, { 1280, 720 } };
        for (const auto& [width, height] : sizes) {
            const std::string name = sizeName(mode.c_str(), width, height);
            SCOPED_TRACE(name);
            display.resize(*window, width, height);
            EXPECT_TRUE(
                display.windowShows(*window, headlessFrame(width, height, scale).surface, name));
        }
        // After all the sizes, a System V segment is mapped exactly when shared memory was
        // allowed.
        EXPECT_EQ(mapsSharedSegment(app.pid()), sharedMemory);
        EXPECT_TRUE(closesWithSuccess(display, *window, app, 1s));
    }
}

TEST(X11Window, ShowsOnlyTheLastSizeOfAResizeBurst)
{
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    TestDisplay display(shared);
    const double scale = desktopScale(display);
    AppProcess app(onDisplay(shared, { { "UI_DEBUG_STATS", "1" } }));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();

    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> width(1, 1920);
    std::uniform_int_distribution<int> height(1, 1080);
    constexpr int burst = 300;
    // Three hundred resize requests sent back to back, with no wait for the program between them.
    for (int i = 0; i < burst; ++i)
        XResizeWindow(display.get(), *window, static_cast<unsigned>(width(random)),
            static_cast<unsigned>(height(random)));
    // The burst ends on a known size, and only that size is checked.
    display.resize(*window, 801, 601);
    const auto expected = headlessFrame(801, 601, scale).surface;
    EXPECT_TRUE(display.windowShows(*window, expected, "burst-801x601"));
    // Watching for 300 ms confirms that no stale size from the burst is drawn after the right
    // frame.
    EXPECT_TRUE(display.windowKeepsShowing(*window, expected, "burst-801x601-later", 300ms));

    EXPECT_TRUE(closesWithSuccess(display, *window, app, 1s));
    const auto stats = parsePrintedStats(app.standardError());
    ASSERT_TRUE(stats) << app.standardError();
    // The burst arrives far faster than frames are drawn: sizes that are already stale when
    // the queue is drained are never drawn.
    EXPECT_LT(stats->frames, burst / 2);
}

TEST(X11Window, InputChangesNoPixelAndCausesNoWork)
{
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    TestDisplay display(shared);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor))
        << "the X server has no XTEST extension (Xvfb has it)";
    const double scale = desktopScale(display);
    AppProcess app(onDisplay(shared, { { "UI_DEBUG_STATS", "1" } }));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    // Works at the size the shared display gave the window. The baseline holds the headless host's
    // pixels and its build, layout, paint and frame counts for one frame of that size.
    const auto [width, height] = display.size(*window);
    const auto baseline = headlessFrame(width, height, scale);
    ASSERT_TRUE(display.windowShows(*window, baseline.surface, "input-before"));

    Display* x = display.get();
    const KeySym keySyms[] = { XK_a, XK_Z, XK_space, XK_Return, XK_Escape, XK_Tab, XK_BackSpace,
        XK_F1, XK_Left, XK_Down, XK_Home, XK_Delete, XK_1, XK_period };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> xs(0, width - 1);
    std::uniform_int_distribution<int> ys(0, height - 1);
    // Forty rounds, each with 20 motions, clicks of buttons 1–7, one key and one motion out of the
    // window.
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 20; ++i)
            XTestFakeMotionEvent(x, -1, xs(random), ys(random), CurrentTime);
        for (unsigned button = 1; button <= 7; ++button) {
            XTestFakeButtonEvent(x, button, True, CurrentTime);
            XTestFakeButtonEvent(x, button, False, CurrentTime);
        }
        // Cycles through the 14 keysyms, so 40 rounds use most keys about three times.
        const KeySym keySym = keySyms[static_cast<std::size_t>(round) % std::size(keySyms)];
        const KeyCode keyCode = XKeysymToKeycode(x, keySym);
        if (keyCode != 0) {
            XTestFakeKeyEvent(x, keyCode, True, CurrentTime);
            XTestFakeKeyEvent(x, keyCode, False, CurrentTime);
        }
        // Out of the window and back: a leave and an enter.
        XTestFakeMotionEvent(x, -1, width + 5, height + 5, CurrentTime);
    }
    // Makes sure the server has handled every fake event before the window is watched.
    display.sync();
    EXPECT_TRUE(display.windowKeepsShowing(*window, baseline.surface, "input-after", 300ms));

    EXPECT_TRUE(closesWithSuccess(display, *window, app, 1s));
    const auto stats = parsePrintedStats(app.standardError());
    ASSERT_TRUE(stats) << app.standardError();
    // The baseline counts are those of drawing a single frame, so equal counts mean input caused
    // no extra build, layout, paint or frame.
    EXPECT_EQ(stats->builds, baseline.builds);
    EXPECT_EQ(stats->layouts, baseline.layouts);
    EXPECT_EQ(stats->paints, baseline.paints);
    EXPECT_EQ(stats->frames, baseline.frames);
}

TEST(X11Window, ShowsWhatWasCoveredAgainWithoutDrawingAFrame)
{
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    TestDisplay display(shared);
    const double scale = desktopScale(display);
    AppProcess app(onDisplay(shared, { { "UI_DEBUG_STATS", "1" } }));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    const auto [width, height] = display.size(*window);
    const auto baseline = headlessFrame(width, height, scale);
    ASSERT_TRUE(display.windowShows(*window, baseline.surface, "expose-before"));

    // Five cover-and-uncover rounds. Equal frame counts at the end show that every exposure was
    // answered from the kept frame.
    for (int round = 0; round < 5; ++round) {
        coverAndUncover(display, *window);
        EXPECT_TRUE(display.windowShows(*window, baseline.surface, "expose-after"));
    }

    EXPECT_TRUE(closesWithSuccess(display, *window, app, 1s));
    const auto stats = parsePrintedStats(app.standardError());
    ASSERT_TRUE(stats) << app.standardError();
    EXPECT_EQ(stats->builds, baseline.builds);
    EXPECT_EQ(stats->frames, baseline.frames);
}

TEST(X11Window, PaintsInTheSharedSegmentAndShowsExposedFramesFromIt)
{
    // Scale 1, for the golden page.
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    const auto golden = ui::readPngFile(UI_GOLDEN_DIR "/page/page-1280x720@1.png");
    const auto baseline = headlessFrame(1280, 720, 1.0);
    // Checks that the golden image still matches the headless host, so that a mismatch below
    // points at the window and not at the reference.
    ASSERT_EQ(baseline.surface, golden) << "the headless host no longer draws the golden page";
    AppProcess app(onDisplay(server.name(), { { "UI_DEBUG_STATS", "1" } }));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    ASSERT_TRUE(display.windowShows(*window, golden, "segment-first"));
    constexpr int exposures = 4;
    for (int round = 0; round < exposures; ++round) {
        coverAndUncover(display, *window);
        EXPECT_TRUE(display.windowShows(*window, golden, "segment-exposed"));
    }
    EXPECT_TRUE(closesWithSuccess(display, *window, app, 1s));

    const auto stats = parsePrintedStats(app.standardError());
    const auto copies = parsePrintedCopies(app.standardError());
    ASSERT_TRUE(stats && copies) << app.standardError();
    // Exposure shows the frame in the segment again: nothing is built or painted for it.
    EXPECT_EQ(stats->builds, baseline.builds);
    EXPECT_EQ(stats->layouts, baseline.layouts);
    EXPECT_EQ(stats->paints, baseline.paints);
    EXPECT_EQ(stats->frames, baseline.frames);
    // One copy of the frame: painted where the server reads it, never through the connection.
    EXPECT_TRUE(copies->paintedInSharedMemory);
    EXPECT_EQ(copies->putCopies, 0);
    // One shared copy for the first frame plus one for each of the four exposures: at least 5.
    EXPECT_GE(copies->sharedCopies, 1 + exposures);
}

// Three ways of copying: shared memory, XPutImage forced by UI_X11_NO_SHM, and shared memory that
// the server refuses under the test switch. The last two expect XPutImage copies and nothing
// painted in shared memory.
TEST(X11Window, EachWayOfCopyingEndsAResizeBurstShowingTheLastSize)
{
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    const auto golden = ui::readPngFile(UI_GOLDEN_DIR "/page/page-1280x720@1.png");
    const struct {
        const char* name;
        EnvironmentChanges environment;
        bool paintedInSharedMemory;
    } modes[] = {
        { "copies-shm", { { "UI_DEBUG_STATS", "1" } }, true },
        { "copies-putimage", { { "UI_DEBUG_STATS", "1" }, { "UI_X11_NO_SHM", "1" } }, false },
        { "copies-refused", { { "UI_DEBUG_STATS", "1" }, { "UI_X11_TEST_REFUSE_SHM", "1" } },
            false },
    };
    for (const auto& mode : modes) {
        SCOPED_TRACE(mode.name);
        AppProcess app(onDisplay(server.name(), mode.environment));
        const auto window = display.waitForWindowOf(app.pid());
        ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
        ASSERT_TRUE(display.windowShows(*window, golden, std::string(mode.name) + "-first"));
        // Bigger and smaller than the frame before, so that the memory is replaced and kept;
        // each burst comes far faster than frames are drawn.
        std::mt19937 random(20240612);
        std::uniform_int_distribution<int> width(1, 1920);
        std::uniform_int_distribution<int> height(1, 1080);
        // Each burst ends bigger than the golden size, then smaller, then at 1280 × 720 again.
        for (const auto& [lastWidth, lastHeight] :
            { std::pair(1920, 1080), std::pair(333, 222), std::pair(1280, 720) }) {
            for (int i = 0; i < 100; ++i)
                XResizeWindow(display.get(), *window, static_cast<unsigned>(width(random)),
                    static_cast<unsigned>(height(random)));
            display.resize(*window, lastWidth, lastHeight);
            const std::string name = sizeName(mode.name, lastWidth, lastHeight);
            EXPECT_TRUE(display.windowShows(
                *window, headlessFrame(lastWidth, lastHeight, 1.0).surface, name));
        }
        coverAndUncover(display, *window);
        // The last burst ended at 1280 × 720 and scale 1, so the exposed window must show the
        // golden page again.
        EXPECT_TRUE(display.windowShows(*window, golden, std::string(mode.name) + "-exposed"));
        EXPECT_TRUE(closesWithSuccess(display, *window, app, 1s));
        const auto copies = parsePrintedCopies(app.standardError());
        ASSERT_TRUE(copies) << app.standardError();
        EXPECT_EQ(copies->paintedInSharedMemory, mode.paintedInSharedMemory);
        if (mode.paintedInSharedMemory)
            EXPECT_EQ(copies->putCopies, 0);
        else
            EXPECT_GE(copies->putCopies, 1);
    }
}

TEST(X11Window, IsCaptionedAndNamedBeforeItAppears)
{
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    TestDisplay display(shared);
    AppProcess app(onDisplay(shared));
    // The first moment it is viewable: everything must already be there.
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();

    AtomId type = None;
    EXPECT_EQ(display.textProperty(*window, "_NET_WM_NAME", &type), "New Version Installer");
    EXPECT_EQ(type, display.atom("UTF8_STRING"));
    EXPECT_EQ(display.textProperty(*window, "WM_NAME", &type), "New Version Installer");
    EXPECT_EQ(type, XA_STRING);
    // Two NUL-terminated copies of a 21-character name make 2 × 22 = 44 bytes; the explicit length
    // keeps the NULs that a C-string constructor would stop at.
    EXPECT_EQ(display.textProperty(*window, "WM_CLASS"),
        std::string("new-version-installer\0new-version-installer\0", 44));
    EXPECT_EQ(display.cardinalProperty(*window, "_NET_WM_PID"), app.pid());
    // WM_PROTOCOLS must hold exactly WM_DELETE_WINDOW; the close that closesWithSuccess asks for
    // depends on it.
    EXPECT_EQ(display.atomListProperty(*window, "WM_PROTOCOLS"),
        std::vector<AtomId> { display.atom("WM_DELETE_WINDOW") });
    EXPECT_TRUE(closesWithSuccess(display, *window, app, 1s));
}

TEST(X11Window, ClosesQuietlyWithStatusZeroWhenAsked)
{
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    TestDisplay display(shared);
    AppProcess app(onDisplay(shared));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    EXPECT_TRUE(closesWithSuccess(display, *window, app, 1s));
    // A normal close must write nothing to either stream.
    EXPECT_EQ(app.standardOutput(), "");
    EXPECT_EQ(app.standardError(), "");
}

TEST(X11Window, EndsWhenAnotherProgramDestroysItsWindow)
{
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    TestDisplay display(shared);
    AppProcess app(onDisplay(shared));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    // As `xdotool windowclose` does: without its window the program has nothing left to do,
    // and must not linger unseen.
    XDestroyWindow(display.get(), *window);
    display.sync();
    const auto status = app.waitForExit(1s);
    ASSERT_TRUE(status.has_value()) << "still running a second after its window was destroyed";
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(app.standardError(),
        "new-version-installer: another program destroyed the window; the program ends\n");
}

TEST(X11Window, EndsWithOneClearLineWhenTheServerDies)
{
    PrivateXvfb server(1920, 1080);
    AppProcess app(onDisplay(server.name()));
    {
        // The test's own connection goes first: it would die with the server too.
        TestDisplay display(server.name());
        const auto window = display.waitForWindowOf(app.pid());
        ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
        ASSERT_TRUE(display.windowShows(*window, headlessFrame(1280, 720, 1.0).surface, "dying"));
    }
    // Killed only after the test's connection is closed, so the program is the only client that
    // loses the server.
    server.kill();
    const auto status = app.waitForExit(1s);
    ASSERT_TRUE(status.has_value()) << "still running a second after the server died";
    EXPECT_EQ(*status, 1);
    const std::string error = app.standardError();
    // Exactly one newline: the message is one line and nothing else is printed.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(error.rfind("new-version-installer: lost the connection to the X server on \""
                      + server.name() + "\"",
                  0),
        0u)
        << error;
    EXPECT_EQ(app.standardOutput(), "");
}

TEST(X11Process, WithoutADisplayExitsWithOneClearLine)
{
    // A display number with no server behind it.
    int unused = 4711;
    // Counts up until no Unix socket exists for that display number, so nothing answers there.
    while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(unused)))
        ++unused;
    const std::string unreachable = ":" + std::to_string(unused);
    const struct {
        std::optional<std::string> display;
        std::string message;
    } cases[] = {
        { std::nullopt,
            "new-version-installer: cannot open the X display (DISPLAY is unset): run it inside a "
            "desktop session or start Xvfb and set DISPLAY\n" },
        { "",
            "new-version-installer: cannot open the X display (DISPLAY is unset): run it inside a "
            "desktop session or start Xvfb and set DISPLAY\n" },
        { unreachable,
            "new-version-installer: cannot open the X display \"" + unreachable
                + "\" (no X server answers there, or it refused the connection): run it inside "
                  "a desktop session or start Xvfb and set DISPLAY\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display.value_or("(unset)"));
        // nullopt leaves DISPLAY unset, while "" sets it empty; both must give the same message.
        AppProcess app({ { "DISPLAY", c.display } });
        const auto status = app.waitForExit(settleTimeout);
        ASSERT_TRUE(status.has_value());
        EXPECT_EQ(*status, 1);
        EXPECT_EQ(app.standardError(), c.message);
        EXPECT_EQ(app.standardOutput(), "");
    }
}

TEST(X11Process, OnAServerWithoutTrueColourExitsWithOneClearLine)
{
    // The third argument sets a 16-bit depth, which the program refuses with a message that
    // mentions 24-bit.
    PrivateXvfb server(640, 480, 16);
    AppProcess app(onDisplay(server.name()));
    const auto status = app.waitForExit(settleTimeout);
    ASSERT_TRUE(status.has_value()) << "still running on a 16-bit server";
    EXPECT_EQ(*status, 1);
    const std::string error = app.standardError();
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
    EXPECT_EQ(error.rfind("new-version-installer: the X server ", 0), 0u) << error;
    EXPECT_NE(error.find("24-bit"), std::string::npos) << error;
}

} // namespace
} // namespace host::test
