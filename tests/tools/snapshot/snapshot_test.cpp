// The snapshot tool: its options, and runs of the built executable.
#include "tests/support/run_command.h"
#include "tools/snapshot/snapshot_options.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "ui/paint/png.h"

#include <filesystem>
#endif

namespace {

TEST(SnapshotOptions, ReadsSizeScaleAndAppearance)
{
    const auto options = tools::parseSnapshotOptions(
        { "--out", "a.png", "--size", "800x600", "--scale", "1.25", "--appearance", "dark" });
    EXPECT_EQ(options.outputPath, "a.png");
    EXPECT_EQ(options.metrics(), (ui::WindowMetrics { 1000, 750, 1.25, ui::Appearance::Dark }));

    const auto defaults = tools::parseSnapshotOptions({ "--out", "b.png" });
    EXPECT_EQ(defaults.metrics(), (ui::WindowMetrics { 1280, 720, 1.0, ui::Appearance::Light }));
}

TEST(SnapshotOptions, RejectsWhatItCannotUseNamingTheArgument)
{
    const struct {
        std::vector<std::string> arguments;
        const char* named;
    } cases[] = {
        { {}, "--out" },
        { { "--size", "800x600" }, "--out" },
        { { "--out" }, "--out needs a value" },
        { { "--out", "a.png", "--size", "800" }, "'800'" },
        { { "--out", "a.png", "--size", "0x600" }, "'0x600'" },
        { { "--out", "a.png", "--size", "axb" }, "'a'" },
        { { "--out", "a.png", "--size", "800x600x2" }, "'600x2'" },
        { { "--out", "a.png", "--scale", "0.5" }, "'0.5'" },
        { { "--out", "a.png", "--scale", "5" }, "'5'" },
        { { "--out", "a.png", "--scale", "nan" }, "'nan'" },
        { { "--out", "a.png", "--appearance", "blue" }, "'blue'" },
        { { "--out", "a.png", "--frobnicate" }, "'--frobnicate'" },
    };
    for (const auto& c : cases) {
        try {
            tools::parseSnapshotOptions(c.arguments);
            ADD_FAILURE() << "accepted: " << testing::PrintToString(c.arguments);
        } catch (const tools::UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos)
                << error.what() << " does not name " << c.named;
        }
    }
}

#ifndef _WIN32

TEST(SnapshotTool, WritesThePageAtSizeTimesScaleAndPrintsNothing)
{
    const auto path = std::filesystem::path(testing::TempDir()) / "snapshot_test_page.png";
    const auto result = ui::test::runCommand(
        UI_SNAPSHOT_EXE, "--out '" + path.string() + "' --size 640x360 --scale 1.5");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const ui::Surface page = ui::readPngFile(path.string());
    EXPECT_EQ(page.width(), 960);
    EXPECT_EQ(page.height(), 540);
    EXPECT_EQ(page.pixel(950, 5), 0xFFD3BBFFu);
    EXPECT_EQ(page.pixel(5, 530), 0xFFFFFBFFu);
    std::filesystem::remove(path);
}

TEST(SnapshotTool, BadOptionsExitTwoWithAnErrorAndNoOutput)
{
    for (const char* arguments : { "", "--size 10", "--out x.png --scale 9", "--bogus" }) {
        SCOPED_TRACE(arguments);
        const auto result = ui::test::runCommand(UI_SNAPSHOT_EXE, arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("snapshot: ", 0), 0u) << result.err;
    }
}

TEST(SnapshotTool, AnUnwritableFileIsAFailureNamingIt)
{
    const auto result = ui::test::runCommand(UI_SNAPSHOT_EXE, "--out /nonexistent-folder/page.png");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("/nonexistent-folder/page.png"), std::string::npos) << result.err;
}

#endif

} // namespace
