// The warning line of a failed registration, and the standard output it goes to.
#include "plugins/registration_warning.h"
#include "plugins/stdout_line.h"
#include "tests/support/stdout_capture.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

TEST(RegistrationWarning, IsTheOneExactLine)
{
    const struct {
        const char* package;
        const char* what;
        const char* manifest;
        const char* expected;
    } cases[] = {
        { "fs_paths", "HOME is not set", "plugins.json",
            "`fs_paths` threw an error: HOME is not set. The app may not function as expected "
            "until you remove this plugin from plugins.json" },
        { "odd", nullptr, "other.json",
            "`odd` threw an error: unknown error. The app may not function as expected until you "
            "remove this plugin from other.json" },
        { "multi", "first\r\nsecond\n", "plugins.json",
            "`multi` threw an error: first  second . The app may not function as expected until "
            "you remove this plugin from plugins.json" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        EXPECT_EQ(plugins::registrationWarning(c.package, c.what, c.manifest), c.expected);
    }
}

TEST(StdoutLine, WritesTheBytesAndANewlineAfterWhatWasBuffered)
{
    ui::test::StdoutCapture capture;
    std::printf("buffered before, ");
    plugins::writeStdoutLine("Шинэ хувилбар суулгагч");
    plugins::writeStdoutLine("");
    EXPECT_EQ(capture.text(), "buffered before, Шинэ хувилбар суулгагч\n\n");
}

} // namespace
