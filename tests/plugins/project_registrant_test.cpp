// The project's own registrant (the committed app/generated copy): silent, and the service is set.
#include "app/generated/plugin_registrant.h"
#include "plugins/paths_service.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include "plugins/windows/known_folders_paths.h"
#else
#include "plugins/linux/xdg_paths.h"
#endif

namespace {

#if defined(_WIN32)
using PlatformPaths = plugins::KnownFoldersPaths;
#else
using PlatformPaths = plugins::XdgPaths;
#endif

TEST(ProjectRegistrant, RegistersThePlatformPathsServiceAndPrintsNothing)
{
    // Clears any service left by an earlier test, so the non-null check below can pass only if
    // registerPlugins() set one.
    plugins::PathsService::setCurrent(nullptr);
    ui::test::StdoutCapture capture;
    EXPECT_NO_THROW(registerPlugins());
    EXPECT_EQ(capture.text(), "");
    // The cast checks the registered service's dynamic type against the platform class chosen
    // above, not merely that some service is set.
    EXPECT_NE(dynamic_cast<const PlatformPaths*>(plugins::PathsService::current()), nullptr);
}

} // namespace
