// The registrant made from the failing test manifest: one exact warning line, and start-up goes on.
#include "app/generated/plugin_registrant.h"
#include "plugins/paths_service.h"
#include "tests/plugins/failing_plugin.h"
#include "tests/support/stdout_capture.h"

#include <gtest/gtest.h>

namespace {

TEST(FailingRegistrant, PrintsExactlyTheWarningLineAndRegistersTheRest)
{
    plugins::PathsService::setCurrent(nullptr);
    ui::test::StdoutCapture capture;
    EXPECT_NO_THROW(registerPlugins());
    EXPECT_EQ(capture.text(),
        "`failing_plugin` threw an error: registration check failed. The app may not "
        "function as expected until you remove this plugin from failing-plugins.json\n");

    // The paths service listed after the failing plug-in was still registered.
    const plugins::PathsService* current = plugins::PathsService::current();
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(dynamic_cast<const plugins::FailingPlugin*>(current), nullptr);
}

} // namespace
