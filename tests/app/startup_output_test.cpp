// Start-up with the project's plug-ins: the whole run writes nothing to standard output.
#include "app/app.h"
#include "app/generated/plugin_registrant.h"
#include "host/headless/headless_host.h"
#include "plugins/paths_service.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>

namespace {

TEST(Startup, ANormalRunPrintsNothingAtAll)
{
    // The capture spans the host's whole life, including its destruction at the closing brace, so
    // anything printed while shutting down also fails the test.
    ui::test::StdoutCapture capture;
    {
        // The host exists before the plugins are registered and the app starts; the run then goes
        // through a resize, a pointer press, a key press and a dark appearance.
        host::HeadlessHost headless(ui::WindowMetrics::fromLogical(1280, 720, 1.0));
        registerPlugins();
        app::main();
        headless.runUntilIdle();
        headless.resize(800, 600);
        headless.sendPointer({ ui::PointerAction::Down, 10, 10, 1 });
        headless.sendKey({ ui::KeyAction::Down, ui::LogicalKey::A, "a" });
        headless.setDesktopSettings({ .appearance = ui::Appearance::Dark });
        headless.runUntilIdle();
    }
    EXPECT_EQ(capture.text(), "");
    // Checked after the host is gone: registerPlugins must still have left a current paths
    // service.
    EXPECT_NE(plugins::PathsService::current(), nullptr) << "the paths service was not registered";
}

} // namespace
