// The product executable as users get it: it reads none of the switches the tests' build of
// the program takes from the environment, and runs the same with them set.
#include "host/x11/display_scale.h"
#include "tests/host/x11/x11_test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace host::test {
namespace {

const char* const testSwitches[] = { "UI_X11_NO_SHM", "UI_X11_TEST_REFUSE_SHM", "UI_DEBUG_STATS" };

/// Whether a line of the process's memory map names `what`.
bool maps(pid_t pid, const std::string& what)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(what) != std::string::npos)
            return true;
    }
    return false;
}

bool mapsSharedSegment(pid_t pid) { return maps(pid, "/SYSV"); }

TEST(X11Product, HoldsNoneOfTheTestsSwitches)
{
    std::ifstream file(productPath(), std::ios::binary);
    ASSERT_TRUE(file) << "cannot read " << productPath();
    const std::string binary { std::istreambuf_iterator<char>(file), {} };
    for (const char* name : testSwitches)
        EXPECT_EQ(binary.find(name), std::string::npos) << name << " is in " << productPath();
}

TEST(X11Product, RunsAsUsualWithTheTestsSwitchesSet)
{
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    TestDisplay display(shared);
    EnvironmentChanges switches;
    for (const char* name : testSwitches)
        switches.emplace_back(name, "1");
    AppProcess app(onDisplay(shared, switches), {}, productPath());
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    const auto [width, height] = display.size(*window);
    const double scale = scaleFromResources(display.resources().value_or("").c_str());
    const auto expected = headlessFrame(width, height, scale).surface;
    ASSERT_TRUE(display.windowShows(*window, expected, "product-switches"));
    // Exposed, it shows its frame again through shared memory, as with no switch set.
    coverAndUncover(display, *window);
    EXPECT_TRUE(display.windowShows(*window, expected, "product-switches-exposed"));
    EXPECT_TRUE(mapsSharedSegment(app.pid()));

    EXPECT_TRUE(closesWithSuccess(display, *window, app, 5s));
    // No counts at exit: a normal run prints nothing.
    EXPECT_EQ(app.standardError(), "");
    EXPECT_EQ(app.standardOutput(), "");
}

// The buses come after the first frame, and libdbus with them: a session without one never
// loads it (nor the libraries it brings).
TEST(X11Product, LoadsNoBusLibraryWhereNoBusIsAnnounced)
{
    const std::string shared = sharedDisplayName();
    ASSERT_FALSE(shared.empty()) << noDisplayMessage;
    TestDisplay display(shared);
    AppProcess app(
        onDisplay(shared, { { "DBUS_SESSION_BUS_ADDRESS", std::nullopt } }), {}, productPath());
    const auto window = display.waitForWindowOf(app.pid());
    ASSERT_TRUE(window) << "no window appeared; stderr: " << app.standardError();
    EXPECT_TRUE(maps(app.pid(), "libX11")) << "the memory map is not the program's";
    EXPECT_FALSE(maps(app.pid(), "libdbus-1")) << "libdbus was loaded with no bus to talk to";
    EXPECT_TRUE(closesWithSuccess(display, *window, app, 5s));
}

} // namespace
} // namespace host::test
