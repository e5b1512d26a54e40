// The X11 program against what a hostile or unlucky desktop does: refused shared copies, huge and
// empty window sizes, extreme scales, bursts of resource changes, and resources that another
// client keeps changing, in a database far larger than any desktop's.
#include "host/x11/display_scale.h"
#include "tests/host/x11/x11_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace host::test {
namespace {

/// Long enough for a frame as large as the view layer draws (2^25 pixels) in a debug or
/// sanitizer build on a loaded machine; only a hang gets near it.
constexpr auto hugeFrameTimeout = 90s;

std::string sizeName(const char* what, int width, int height)
{
    return std::string(what) + "-" + std::to_string(width) + "x" + std::to_string(height);
}

/// Waits until the program's standard error contains `text`.
bool waitForError(AppProcess& app, const std::string& text, Clock::duration timeout)
{
    const auto hasText = [&] { return app.standardError().find(text) != std::string::npos; };
    waitUntil([&] { return hasText() || !app.running(); }, timeout, 10ms);
    return hasText();
}

/// Maps a red window over this part of the screen and takes it away again.
void coverRegion(TestDisplay& display, int x, int y, int width, int height)
{
    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = 0xFF0000;
    const Window cover = XCreateWindow(display.get(), display.root(), x, y,
        static_cast<unsigned>(width), static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
        CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display.get(), cover);
    display.sync();
    XDestroyWindow(display.get(), cover);
    display.sync();
}

TEST(X11Window, ShowsItsFrameAtOnceWhenTheServerRefusesASharedCopy)
{
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    TestDisplay display(shared);
    const double scale = scaleFromResources(display.resources().value_or("").c_str());
    // The seam: shared copies name a segment the server never attached, so it refuses each.
    AppProcess app(onDisplay(shared, { { "UI_X11_TEST_REFUSE_SHM", "1" } }));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    const auto [width, height] = display.size(*window);
    const auto expected = headlessFrame(width, height, scale).surface;
    // The first copy is a shared one, refused: the refusal is no event, and nothing else is
    // sent, so only a program that notices the refusal by itself shows the frame at all.
    ASSERT_TRUE(display.windowShows(*window, expected, "refused-first"));

    // From then on every copy goes through the connection, the exposed frame's too.
    coverAndUncover(display, *window);
    EXPECT_TRUE(display.windowShows(*window, expected, "refused-exposed"));
    display.resize(*window, 640, 360);
    EXPECT_TRUE(
        display.windowShows(*window, headlessFrame(640, 360, scale).surface, "refused-640x360"));
    EXPECT_TRUE(closesWithSuccess(display, *window, app, 5s));
}

TEST(X11Window, ComesBackFromAHugeSizeAndClosesWhileHuge)
{
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    TestDisplay display(shared);
    const double scale = scaleFromResources(display.resources().value_or("").c_str());
    for (const bool sharedMemory : { true, false }) {
        const std::string mode = sharedMemory ? "huge-shm" : "huge-putimage";
        SCOPED_TRACE(mode);
        AppProcess app(onDisplay(shared, { { "UI_X11_NO_SHM", sharedMemory ? "0" : "1" } }));
        const auto window = display.waitForWindowOf(app.pid());
        ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
        // As large as X allows (any client may ask for it), then back while that frame may
        // still be in progress.
        display.resize(*window, 32767, 32767);
        ASSERT_TRUE(waitForError(app, "32767x32767", hugeFrameTimeout))
            << "the program never took the huge size; stderr: " << app.standardError();
        display.resize(*window, 1280, 720);
        EXPECT_TRUE(display.windowShows(
            *window, headlessFrame(1280, 720, scale).surface, mode + "-back", hugeFrameTimeout));
        // Asked to close just after the window grows huge again: the close overtakes the frame.
        display.resize(*window, 32767, 32767);
        display.sendClose(*window);
        const auto status = app.waitForExit(hugeFrameTimeout);
        ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
        EXPECT_EQ(*status, 0) << app.standardError();
    }
}

TEST(X11Window, ShowsTheTopLeftOfTheLargestFrameInAWindowLargerThanThat)
{
    // A window wider than the widest frame (16384 pixels) that still fits on the screen, so
    // that it can be read back.
    PrivateXvfb server(16500, 64);
    TestDisplay display(server.name());
    for (const bool sharedMemory : { true, false }) {
        const std::string mode = sharedMemory ? "wide-shm" : "wide-putimage";
        SCOPED_TRACE(mode);
        AppProcess app(onDisplay(server.name(), { { "UI_X11_NO_SHM", sharedMemory ? "0" : "1" } }));
        const auto window = display.waitForWindowOf(app.pid());
        ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
        for (int round = 0; round < 2; ++round) {
            // The second time through shared memory, where it is used.
            const int height = 48 + round;
            display.resize(*window, 16500, height);
            const auto frame = headlessFrame(16500, height, 1.0).surface;
            ASSERT_EQ(frame.width(), 16384) << "the view layer no longer limits the frame";
            // Beyond the frame the window is black, whatever was on the screen there.
            ui::Surface expected(16500, height, 0xFF000000u);
            for (int y = 0; y < frame.height(); ++y) {
                for (int x = 0; x < frame.width(); ++x)
                    expected.setPixel(x, y, frame.pixel(x, y));
            }
            ASSERT_TRUE(display.windowShows(
                *window, expected, sizeName(mode.c_str(), 16500, height), hugeFrameTimeout));
            coverRegion(display, 16300, 0, 200, height);
            EXPECT_TRUE(display.windowShows(*window, expected,
                sizeName(mode.c_str(), 16500, height) + "-exposed", hugeFrameTimeout));
        }
        EXPECT_TRUE(closesWithSuccess(display, *window, app, 5s));
    }
}

TEST(X11Window, TakesHostileSizesAndScalesAndKeepsWorking)
{
    // Room for the first frame at scale 4 is not needed: only the later sizes are read back.
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    const struct {
        const char* dpi;
        double scale;
    } scales[] = { { "48", 1.0 }, { "768", 4.0 } };
    // 0 x 0 is refused by the server itself; the window must not notice.
    const std::pair<int, int> sizes[]
        = { { 0, 0 }, { 1, 1 }, { 32767, 32767 }, { 1, 32767 }, { 32767, 1 } };
    for (const auto& start : scales) {
        SCOPED_TRACE(std::string("Xft.dpi ") + start.dpi);
        display.setResources(std::string("Xft.dpi: ") + start.dpi + "\n");
        AppProcess app(onDisplay(server.name()));
        const auto window = display.waitForWindowOf(app.pid(), hugeFrameTimeout);
        ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
        for (const auto& [width, height] : sizes) {
            const std::string name = sizeName("hostile", width, height);
            SCOPED_TRACE(name);
            display.resize(*window, width, height);
            display.sync();
            display.resize(*window, 320, 200);
            EXPECT_TRUE(display.windowShows(*window, headlessFrame(320, 200, start.scale).surface,
                name + "-then-320x200", hugeFrameTimeout));
        }
        // The other extreme while running.
        for (const auto& change : scales) {
            display.setResources(std::string("Xft.dpi: ") + change.dpi + "\n");
            EXPECT_TRUE(display.windowShows(*window, headlessFrame(320, 200, change.scale).surface,
                std::string("hostile-dpi-") + change.dpi, hugeFrameTimeout));
        }
        EXPECT_TRUE(closesWithSuccess(display, *window, app, hugeFrameTimeout));
    }
    display.setResources(std::nullopt);
}

TEST(X11Window, ReadsTheResourcesOnceForABurstOfChanges)
{
    PrivateXvfb server(1920, 1080);
    TestDisplay display(server.name());
    AppProcess app(onDisplay(server.name(), { { "UI_DEBUG_STATS", "1" } }));
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    ASSERT_TRUE(display.windowShows(*window, headlessFrame(1280, 720, 1.0).surface, "burst-1"));

    constexpr int burst = 300;
    Display* x = display.get();
    for (int i = 0; i < burst; ++i) {
        const std::string resources = i % 2 == 0 ? "Xft.dpi: 192\n" : "Xft.dpi: 96\n";
        XChangeProperty(x, display.root(), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(resources.data()),
            static_cast<int>(resources.size()));
    }
    display.setResources("Xft.dpi: 144\n");
    EXPECT_TRUE(display.windowShows(*window, headlessFrame(1280, 720, 1.5).surface, "burst-1.5"));
    EXPECT_TRUE(closesWithSuccess(display, *window, app, 5s));

    const std::string error = app.standardError();
    int reads = -1;
    const auto at = error.find("resource reads=");
    ASSERT_NE(at, std::string::npos) << error;
    ASSERT_EQ(std::sscanf(error.c_str() + at, "resource reads=%d", &reads), 1) << error;
    // The changes arrive far faster than one round trip each: most are read together.
    EXPECT_LT(reads, burst / 2);
    EXPECT_GE(reads, 1);
}

TEST(X11Window, KeepsRepaintingWhileAnotherClientKeepsChangingTheResources)
{
    // Desktops' databases are tens of kilobytes; any client may write one of these. Past 32 MiB
    // the server itself takes a few hundred milliseconds for each change (it copies the whole
    // property into a new mapping), which the appends wait for.
    constexpr std::size_t mebibyte = 1u << 20;
    const struct {
        const char* what;
        std::size_t size;
        /// The other client's change: a byte appended, 2 ms after the last append was done, or
        /// the whole database replaced by itself, 10^5 times a second.
        bool append;
    } cases[] = {
        { "16 MiB growing", 16 * mebibyte, true },
        { "64 MiB growing", 64 * mebibyte, true },
        { "a small database replaced", 0, false },
    };
    // A frame takes milliseconds, and each round trip to the busy server a fraction of a second;
    // before, no frame came for many seconds while the database grew.
    constexpr auto repaintBound = 5s;
    const std::string first = "Xft.dpi: 144\n";
    std::string chunk;
    while (chunk.size() + 80 <= 4 * mebibyte)
        chunk += "! a comment line that only makes the database larger than any desktop's ...\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrivateXvfb server(1920, 1080);
        TestDisplay display(server.name());
        // Opened before the database grows: opening a connection reads it all.
        TestDisplay other(server.name());
        const auto change = [](TestDisplay& client, const std::string& text, int mode) {
            XChangeProperty(client.get(), client.root(), XA_RESOURCE_MANAGER, XA_STRING, 8, mode,
                reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        };
        change(display, first, PropModeReplace);
        for (std::size_t size = 0; size < c.size; size += chunk.size())
            change(display, chunk, PropModeAppend);
        display.sync();
        ASSERT_GE(display.resources().value_or("").size(), c.size);

        AppProcess app(onDisplay(server.name()));
        const auto window = display.waitForWindowOf(app.pid(), hugeFrameTimeout);
        ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
        // Xft.dpi 144, on the database's first line: scale 1.5, 1280 x 720 logical pixels.
        ASSERT_TRUE(display.windowShows(
            *window, headlessFrame(1920, 1080, 1.5).surface, "huge-database", hugeFrameTimeout));

        std::atomic<bool> stop = false;
        std::atomic<int> changes = 0;
        std::thread changer([&] {
            const auto start = Clock::now();
            while (!stop) {
                if (c.append) {
                    change(other, "\n", PropModeAppend);
                    other.sync();
                    std::this_thread::sleep_for(2ms);
                } else {
                    change(other, first, PropModeReplace);
                    // Now and then, at a pace of 10^5 changes a second at most.
                    if (changes % 1000 == 0) {
                        other.sync();
                        std::this_thread::sleep_until(start + changes.load() * 10us);
                    }
                }
                ++changes;
            }
            other.sync();
        });
        while (changes < 2)
            std::this_thread::sleep_for(1ms);
        const std::pair<int, int> sizes[]
            = { { 800, 600 }, { 1000, 500 }, { 640, 360 }, { 1280, 720 }, { 700, 900 } };
        for (const auto& [width, height] : sizes) {
            const std::string name = sizeName("changing-resources", width, height);
            SCOPED_TRACE(name);
            const auto start = Clock::now();
            display.resize(*window, width, height);
            EXPECT_TRUE(display.windowShows(
                *window, headlessFrame(width, height, 1.5).surface, name, repaintBound));
            const auto took
                = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
            std::printf("%s, %s: shown after %lld ms\n", c.what, name.c_str(),
                static_cast<long long>(took.count()));
        }
        stop = true;
        changer.join();
        std::printf("%s: %d changes\n", c.what, changes.load());
        EXPECT_TRUE(closesWithSuccess(display, *window, app, hugeFrameTimeout));
    }
}

} // namespace
} // namespace host::test
