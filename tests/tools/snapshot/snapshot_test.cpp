// The snapshot tool: its options, and runs of the built executable.
#include "tests/support/run_command.h"
#include "tools/snapshot/snapshot_options.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include "tests/support/files.h"
#include "tests/tools/closed_stdout.h"
#include "ui/paint/png.h"

#include <cstdio>
#include <filesystem>
#endif

namespace {

TEST(SnapshotOptions, ReadsSizeScaleAppearanceAndTextScale)
{
    // The physical size is the size times the scale: 800x600 at 1.25 gives 1000x750, and the scale
    // is kept alongside.
    const auto options = tools::parseSnapshotOptions({ "--out", "a.png", "--size", "800x600",
        "--scale", "1.25", "--appearance", "dark", "--text-scale", "2.25" });
    EXPECT_EQ(options.outputPath, "a.png");
    EXPECT_EQ(options.metrics(), (ui::WindowMetrics { 1000, 750, 1.25 }));
    EXPECT_EQ(options.desktop,
        (ui::DesktopSettings { .appearance = ui::Appearance::Dark, .textScale = 2.25 }));
    // Both ends of the text-scale range, 0.5 and 3, are accepted.
    for (const char* edge : { "0.5", "3" })
        EXPECT_EQ(tools::parseSnapshotOptions({ "--out", "a.png", "--text-scale", edge })
                      .desktop.textScale,
            std::stod(edge));

    const auto defaults = tools::parseSnapshotOptions({ "--out", "b.png" });
    // Without --size or --scale, the metrics are 1280x720 at scale 1.0.
    EXPECT_EQ(defaults.metrics(), (ui::WindowMetrics { 1280, 720, 1.0 }));
    EXPECT_EQ(defaults.desktop, ui::DesktopSettings {});
    EXPECT_EQ(defaults.semanticsPath, "");

    // A --semantics path alone is enough, and --out may then be left out.
    const auto semanticsOnly = tools::parseSnapshotOptions({ "--semantics", "s.txt" });
    EXPECT_EQ(semanticsOnly.semanticsPath, "s.txt");
    EXPECT_EQ(semanticsOnly.outputPath, "");
}

TEST(SnapshotOptions, RejectsWhatItCannotUseNamingTheArgument)
{
    // Each message must name the argument it refuses.
    const struct {
        std::vector<std::string> arguments;
        const char* named;
    } cases[] = {
        { {}, "--out" },
        { { "--size", "800x600" }, "--out" },
        { { "--out" }, "--out needs a value" },
        { { "--semantics", "" }, "--semantics needs a file name" },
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

TEST(SnapshotOptions, EveryNumberIsFiniteAndInRange)
{
    // Number errors fall into three kinds: non-finite values, values out of range, and text that
    // is not a plain decimal number. Out of range includes -0, 1e400 overflowing and 1e-400
    // underflowing. Not a number includes hex floats, empty text, surrounding spaces, a decimal
    // comma and a percent sign.
    const struct {
        const char* option;
        const char* value;
        const char* reason;
    } cases[] = {
        { "--scale", "nan", "not a finite number" },
        { "--scale", "-nan", "not a finite number" },
        { "--scale", "inf", "not a finite number" },
        { "--scale", "-infinity", "not a finite number" },
        { "--scale", "-2", "out of range" },
        { "--scale", "-0", "out of range" },
        { "--scale", "1e400", "out of range" },
        { "--scale", "1e-400", "out of range" },
        { "--scale", "0x2", "not a number" },
        { "--scale", "", "not a number" },
        { "--scale", " 2", "not a number" },
        { "--scale", "2 ", "not a number" },
        { "--scale", "1,5", "not a number" },
        { "--text-scale", "nan", "not a finite number" },
        { "--text-scale", "inf", "not a finite number" },
        { "--text-scale", "0.49", "out of range" },
        { "--text-scale", "3.01", "out of range" },
        { "--text-scale", "-1", "out of range" },
        { "--text-scale", "1e400", "out of range" },
        { "--text-scale", "", "not a number" },
        { "--text-scale", "150%", "not a number" },
        { "--size", "nanx600", "not a finite number" },
        { "--size", "800xnan", "not a finite number" },
        { "--size", "infx600", "not a finite number" },
        { "--size", "800x-inf", "not a finite number" },
        { "--size", "-800x600", "out of range" },
        { "--size", "800x-600", "out of range" },
        { "--size", "1e400x600", "out of range" },
        { "--size", "800x1e999999", "out of range" },
        { "--size", "99999999999999999999x1", "out of range" },
        { "--size", "16385x1", "out of range" },
        { "--size", "0.4x600", "out of range" },
        { "--size", "x600", "not a number" },
        { "--size", "800x", "not a number" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " '" + c.value + "'");
        try {
            tools::parseSnapshotOptions({ "--out", "a.png", c.option, c.value });
            ADD_FAILURE() << "accepted";
        } catch (const tools::UsageError& error) {
            const std::string message = error.what();
            // An rfind at position 0 is a starts-with test: the message must begin with the
            // option's name.
            EXPECT_EQ(message.rfind(c.option, 0), 0u) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

TEST(SnapshotOptions, RefusesAPngLargerThanAFrameBeforePaintingIt)
{
    // The limit applies to size times scale: at most 16384 pixels a side and 2^25 (33554432)
    // pixels in all.
    const struct {
        const char* size;
        const char* scale;
        bool accepted;
    } cases[] = {
        { "16384x2048", "1", true }, // 2^25 pixels: the largest frame
        { "4096x2048", "4", false }, // 16384 x 8192
        { "16384x2049", "1", false }, // one row over 2^25
        { "4096x4096", "2", false }, // 2^26
        { "16384x16384", "4", false }, // 16 GiB of pixels
        { "16384x1", "1", true },
        { "8192x1", "2", true },
        { "8192x1", "2.0001", false }, // 16385 pixels wide after rounding
        { "5792x5792", "1", true },
        { "5793x5793", "1", false },
        { "1x16384", "1", true },
        { "1x4096", "4", true },
        { "1x4097", "4", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("--size ") + c.size + " --scale " + c.scale);
        const std::vector<std::string> arguments
            = { "--scale", c.scale, "--out", "a.png", "--size", c.size };
        if (c.accepted) {
            EXPECT_NO_THROW(tools::parseSnapshotOptions(arguments));
            continue;
        }
        try {
            tools::parseSnapshotOptions(arguments);
            ADD_FAILURE() << "accepted";
        } catch (const tools::UsageError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find("too large"), std::string::npos) << message;
            EXPECT_NE(message.find("16384 pixels a side and 33554432 in all"), std::string::npos)
                << message;
        }
    }
}

#ifndef _WIN32

TEST(SnapshotTool, AHugeSizeExitsTwoAtOnce)
{
    // Before the limit, this painted a 16 GiB surface before the encoder refused it.
    const auto path = ui::test::temporaryDirectory() / "snapshot_test_huge.png";
    // 16384x16384 at scale 4 asks for 65536x65536 pixels, which the option check must refuse
    // before any painting.
    const auto result = ui::test::runCommand(
        UI_SNAPSHOT_EXE, "--out '" + path.string() + "' --size 16384x16384 --scale 4");
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    // The error must begin with the tool name, the options involved and the refused size.
    EXPECT_EQ(result.err.rfind("snapshot: --size and --scale: 65536x65536 pixels", 0), 0u)
        << result.err;
    // A refused size leaves no PNG behind.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SnapshotTool, TheStartupWarningIsItsOnlyStandardOutput)
{
    const auto path = ui::test::temporaryDirectory() / "snapshot_test_failing.png";
    // This build has a plugin that fails at start-up. Its warning must be the whole of stdout, and
    // the run still succeeds.
    const auto result = ui::test::runCommand(
        UI_FAILING_PLUGINS_SNAPSHOT_EXE, "--out '" + path.string() + "' --size 320x200");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
        "`failing_plugin` threw an error: registration check failed. The app may not function as "
        "expected until you remove this plugin from failing-plugins.json\n");
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

TEST(SnapshotTool, AWarningNobodyReadsIsAFailureNotASignal)
{
    const auto path = ui::test::temporaryDirectory() / "snapshot_test_closed.png";
    // When the warning cannot be written, the exit code is 1 with errno 32 named. The build that
    // writes nothing to stdout still exits 0.
    const struct {
        const char* what;
        const char* executable;
        int exitCode;
        const char* message;
    } cases[] = {
        { "writes the warning", UI_FAILING_PLUGINS_SNAPSHOT_EXE, 1,
            "snapshot: the start-up warning could not be written to stdout (errno 32: " },
        // Nothing goes to stdout, so there is nothing to fail.
        { "writes nothing", UI_SNAPSHOT_EXE, 0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto result = tools::test::runWithClosedStdout(
            c.executable, { "--out", path.string(), "--size", "320x200" });
        EXPECT_EQ(result.signal, 0) << "ended by a signal";
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        // For the empty message, find returns 0, so the check only has force when there is warning
        // text.
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // A failure to write to stdout must not stop the PNG from being written.
        EXPECT_TRUE(std::filesystem::exists(path)) << "the PNG is written all the same";
        std::filesystem::remove(path);
    }
}

TEST(SnapshotTool, WritesThePageAtSizeTimesScaleAndPrintsNothing)
{
    const auto path = ui::test::temporaryDirectory() / "snapshot_test_page.png";
    // 640x360 at scale 1.5 must give a 960x540 PNG.
    const auto result = ui::test::runCommand(
        UI_SNAPSHOT_EXE, "--out '" + path.string() + "' --size 640x360 --scale 1.5");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const ui::Surface page = ui::readPngFile(path.string());
    EXPECT_EQ(page.width(), 960);
    EXPECT_EQ(page.height(), 540);
    // One pixel near the top right and one near the bottom left are checked against fixed colours
    // of the painted page.
    EXPECT_EQ(page.pixel(950, 5), 0xFFD3BBFFu);
    EXPECT_EQ(page.pixel(5, 530), 0xFFFFFBFFu);
    std::filesystem::remove(path);
}

TEST(SnapshotTool, BadOptionsExitTwoWithAnErrorAndNoOutput)
{
    // The cases are no options, --size without --out, a scale out of range, an unknown option, and
    // --semantics without a value. Each must exit 2 with a "snapshot: " error and nothing on
    // stdout.
    for (const char* arguments :
        { "", "--size 10", "--out x.png --scale 9", "--bogus", "--semantics" }) {
        SCOPED_TRACE(arguments);
        const auto result = ui::test::runCommand(UI_SNAPSHOT_EXE, arguments);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("snapshot: ", 0), 0u) << result.err;
    }
}

TEST(SnapshotTool, WritesTheSemanticsTreeAsTheBaselineHasIt)
{
    const auto path = ui::test::temporaryDirectory() / "snapshot_test_semantics.txt";
    // The semantics tree for 800x600 at scale 1.5 must match the golden file for that same size
    // and scale byte for byte.
    const auto result = ui::test::runCommand(
        UI_SNAPSHOT_EXE, "--semantics '" + path.string() + "' --size 800x600 --scale 1.5");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    // The file is read byte by byte in binary mode, and a file that cannot be opened reads as "".
    const auto read = [](const std::filesystem::path& file) {
        std::string text;
        std::FILE* in = std::fopen(file.string().c_str(), "rb");
        for (int c; in && (c = std::fgetc(in)) != EOF;)
            text += static_cast<char>(c);
        if (in)
            std::fclose(in);
        return text;
    };
    const std::string golden
        = read(std::filesystem::path(UI_GOLDEN_DIR) / "semantics/page-800x600@1.5.txt");
    // A missing golden file would read as empty, and an empty output would then match it. This
    // check stops that from passing.
    EXPECT_FALSE(golden.empty());
    EXPECT_EQ(read(path), golden);
    std::filesystem::remove(path);
}

TEST(SnapshotTool, AnUnwritableFileIsAFailureNamingIt)
{
    for (const char* option : { "--out", "--semantics" }) {
        SCOPED_TRACE(option);
        // A path in a folder that does not exist makes the write fail. That is exit 1, not the
        // usage exit 2, and the error names the path.
        const auto result = ui::test::runCommand(
            UI_SNAPSHOT_EXE, std::string(option) + " /nonexistent-folder/page.file");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("/nonexistent-folder/page.file"), std::string::npos)
            << result.err;
    }
}

#endif

} // namespace
