// Start-up with a plug-in whose registration throws: one warning line, and the page as usual.
#include "app/app.h"
#include "app/generated/plugin_registrant.h"
#include "host/headless/headless_host.h"
#include "tests/support/pixel_compare.h"
#include "tests/support/stdout_capture.h"
#include "ui/paint/png.h"

#include <gtest/gtest.h>

namespace {

TEST(Startup, AFailingRegistrationPrintsOneLineAndThePageStillShows)
{
    host::HeadlessHost headless(ui::WindowMetrics::fromLogical(1280, 720, 1.0));
    // The capture begins before registration and start-up, so any line that registerPlugins or
    // app::main writes to standard output ends up in capture.text().
    ui::test::StdoutCapture capture;
    registerPlugins(); // never throws
    app::main();
    headless.runUntilIdle();
    // The whole output must be this one line with its newline, so a second warning or any other
    // printed text fails the comparison.
    EXPECT_EQ(capture.text(),
        "`failing_plugin` threw an error: registration check failed. The app may not function as "
        "expected until you remove this plugin from failing-plugins.json\n");

    // The throwing plug-in must leave the page untouched, so the frame is compared with the usual
    // 1280x720 baseline at scale 1.
    const ui::Surface normal = ui::readPngFile(UI_GOLDEN_DIR "/page/page-1280x720@1.png");
    EXPECT_TRUE(ui::test::surfacesMatch("failing-plugin-page", headless.surface(), normal));
}

} // namespace
