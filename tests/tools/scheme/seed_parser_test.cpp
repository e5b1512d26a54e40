// The `scheme` tool's parsing of seeds, arguments and stdin lines.
#include "tools/scheme/seed_parser.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// The cases cover 0x or 0X with 8 digits, 8 bare digits, '#' with 6 digits and 6 bare digits, in
// either case. The 6-digit forms get an alpha of FF, so "#000000" becomes 0xFF000000.
TEST(SeedParser, AcceptsEachDocumentedForm)
{
    const struct {
        const char* text;
        ui::Argb expected;
    } cases[] = {
        { "0xFF673AB7", 0xFF673AB7 },
        { "0X00673ab7", 0x00673AB7 },
        { "ff673AB7", 0xFF673AB7 },
        { "80000000", 0x80000000 },
        { "#673ab7", 0xFF673AB7 },
        { "#000000", 0xFF000000 },
        { "673AB7", 0xFF673AB7 },
        { "ffffff", 0xFFFFFFFF },
    };
    for (const auto& c : cases) {
        // Both values pass through ui::formatArgb, so a mismatch shows in that form.
        EXPECT_EQ(ui::formatArgb(tools::parseSeed(c.text)), ui::formatArgb(c.expected)) << c.text;
    }
}

// The length rule depends on the prefix: 0x needs exactly 8 digits, '#' exactly 6, and no prefix 6
// or 8. A character that is not a hex digit, including a space or a sign, is reported as "not a
// colour" even when the length is also wrong, as "#67 3ab7" shows.
TEST(SeedParser, RejectsWithAMessageNamingTheInput)
{
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        { "", "6 or 8 hex digits" },
        { "0x", "exactly 8 hex digits" },
        { "0xFF673AB", "exactly 8 hex digits" },
        { "0xFF673AB70", "exactly 8 hex digits" },
        { "0x673AB7", "exactly 8 hex digits" },
        { "#", "exactly 6 hex digits" },
        { "#FF673AB7", "exactly 6 hex digits" },
        { "#67 3ab7", "not a colour" },
        { "FF673AB70", "6 or 8 hex digits" },
        { "73AB7", "6 or 8 hex digits" },
        { "purple", "not a colour" },
        { "0xFF673AG7", "not a colour" },
        { " 673AB7", "not a colour" },
        { "0x-FF673AB", "not a colour" },
        { "+673AB7", "not a colour" },
    };
    for (const auto& c : cases) {
        try {
            tools::parseSeed(c.text);
            // Reaching this line means the input was accepted.
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const tools::UsageError& error) {
            const std::string message = error.what();
            // The message must contain the input between double quotes, which holds even for the
            // empty input.
            EXPECT_NE(message.find('"' + std::string(c.text) + '"'), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
    }
}

TEST(SchemeArguments, KeepSeedsInOrderWithStdinInPlace)
{
    // "-" follows one seed, so stdinPosition 1 places the stdin seeds between 0xFF000001 and
    // 0xFF000002. "--tones" does not count as a position.
    const tools::SchemeRequest request
        = tools::parseArguments({ "0xFF000001", "--tones", "-", "#000002" });
    EXPECT_TRUE(request.tones);
    EXPECT_TRUE(request.readStdin);
    EXPECT_FALSE(request.help);
    EXPECT_EQ(request.seeds, (std::vector<ui::Argb> { 0xFF000001, 0xFF000002 }));
    EXPECT_EQ(request.stdinPosition, 1u);
}

TEST(SchemeArguments, HelpNeedsNoSeed)
{
    // Both help spellings, and "-" on its own, are accepted without a seed on the command line.
    EXPECT_TRUE(tools::parseArguments({ "--help" }).help);
    EXPECT_TRUE(tools::parseArguments({ "-h" }).help);
    EXPECT_TRUE(tools::parseArguments({ "-" }).readStdin);
}

TEST(SchemeArguments, RejectWhatIsNotARequest)
{
    const struct {
        std::vector<std::string_view> arguments;
        const char* message;
    } cases[] = {
        { {}, "no seed given" },
        { { "--tones" }, "no seed given" },
        { { "0xFF673AB7", "--tone" }, "unknown option \"--tone\"" },
        { { "-x", "0xFF673AB7" }, "unknown option \"-x\"" },
        { { "--", "0xFF673AB7" }, "unknown option \"--\"" },
        { { "-", "-" }, "\"-\" is given twice" },
        { { "0xFF673AB7", "0xFF12" }, "bad seed \"0xFF12\"" },
    };
    for (const auto& c : cases) {
        try {
            tools::parseArguments(c.arguments);
            ADD_FAILURE() << "accepted: expected " << c.message;
        } catch (const tools::UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

TEST(SchemeStdin, SkipsBlankLinesAndToleratesCarriageReturns)
{
    // Blank and whitespace-only lines are skipped, tabs, spaces and '\r' around a seed are
    // trimmed, and a last line without a line break is still read.
    std::istringstream input("0xFF673AB7\r\n\n   \n\t#FF0000 \r\n00ff00");
    EXPECT_EQ(
        tools::readSeeds(input), (std::vector<ui::Argb> { 0xFF673AB7, 0xFFFF0000, 0xFF00FF00 }));

    // readSeeds returns an empty list for an empty stream instead of throwing.
    std::istringstream empty("");
    EXPECT_TRUE(tools::readSeeds(empty).empty());
}

TEST(SchemeStdin, NamesTheLineOfABadSeed)
{
    std::istringstream input("0xFF673AB7\n\nnot-a-colour\n#FF0000\n");
    try {
        tools::readSeeds(input);
        ADD_FAILURE() << "accepted a bad line";
    } catch (const tools::UsageError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("line 3"), std::string::npos) << message;
        EXPECT_NE(message.find("\"not-a-colour\""), std::string::npos) << message;
    }
}

} // namespace
