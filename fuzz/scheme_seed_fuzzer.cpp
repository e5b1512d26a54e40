// Fuzzes the `scheme` tool's seed parser: one seed, a command line, and seed lines on stdin,
// each checked against an independent reading of the seed forms.
#include "tools/scheme/seed_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Reports only the input's size, since the input may hold any bytes; abort makes the fuzzer keep
// the input as a crash.
[[noreturn]] void fail(const char* what, std::string_view input)
{
    std::fprintf(stderr, "scheme_seed_fuzzer: %s (input of %zu bytes)\n", what, input.size());
    std::abort();
}

// Either letter case is a digit; any other character gives nullopt.
std::optional<unsigned> hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f')
        return static_cast<unsigned>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return static_cast<unsigned>(c - 'A' + 10);
    return std::nullopt;
}

/// The seed `text` stands for, read straight from the four forms the tool documents.
std::optional<ui::Argb> expectedSeed(std::string_view text)
{
    std::string_view digits = text;
    std::size_t wanted = 0; // 0: six or eight
    // "0x" takes exactly eight digits and "#" exactly six; bare digits may be six or eight. E.g.
    // "#102030" gives 0xFF102030, "0x80102030" gives 0x80102030 and "abc" gives nullopt.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        digits = text.substr(2);
        wanted = 8;
    } else if (!text.empty() && text[0] == '#') {
        digits = text.substr(1);
        wanted = 6;
    }
    if (wanted != 0 ? digits.size() != wanted : digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    ui::Argb value = 0;
    for (const char c : digits) {
        const auto digit = hexValue(c);
        if (!digit)
            return std::nullopt;
        // At most eight digits reach here, so the value fits in 32 bits.
        value = value * 16 + *digit;
    }
    // Six digits carry no alpha, so the seed is made opaque.
    return digits.size() == 6 ? value | 0xFF000000u : value;
}

std::string_view withoutBlanks(std::string_view line)
{
    // CR is among the blanks, so a line ended by CR LF trims like one ended by LF.
    constexpr std::string_view blanks = " \t\r";
    const auto first = line.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

// Keeps empty parts: n separators always give n + 1 parts, so "a\0\0b" gives "a", "", "b" and
// empty text gives one empty part.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

/// Messages echo the input escaped: printable ASCII only, so a terminal shows them as they are.
void checkMessage(const tools::UsageError& error, std::string_view input)
{
    const std::string_view message = error.what();
    if (message.empty())
        fail("a UsageError without a message", input);
    for (const char c : message) {
        if (c < 0x20 || c > 0x7E)
            fail("a message with a byte that is not printable ASCII", input);
    }
}

/// escapedForMessage keeps printable ASCII but the backslash, and writes every other byte as
/// \xNN: reading the escapes back must give the input again.
void checkEscaping(std::string_view input)
{
    const std::string escaped = tools::escapedForMessage(input);
    std::string unescaped;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c < 0x20 || c > 0x7E)
            fail("escapedForMessage left a byte that is not printable ASCII", input);
        if (c != '\\') {
            unescaped += c;
            continue;
        }
        // An escape needs x and two hex digits after the backslash, so three more bytes; both
        // digit cases are read.
        const bool room = i + 3 < escaped.size();
        const auto high = room ? hexValue(escaped[i + 2]) : std::nullopt;
        const auto low = room ? hexValue(escaped[i + 3]) : std::nullopt;
        if (!room || escaped[i + 1] != 'x' || !high || !low)
            fail("escapedForMessage wrote a backslash that is not a \\xNN escape", input);
        unescaped += static_cast<char>(*high * 16 + *low);
        // Lands on the low digit; the loop's ++i then moves past it.
        i += 3;
    }
    if (unescaped != input)
        fail("escapedForMessage's escapes do not read back as the input", input);
}

void checkSeed(std::string_view text)
{
    // Stays nullopt when parseSeed throws, so a rejection passes only where the independent
    // reading also finds no seed.
    std::optional<ui::Argb> value;
    try {
        value = tools::parseSeed(text);
    } catch (const tools::UsageError& error) {
        checkMessage(error, text);
    }
    if (value != expectedSeed(text))
        fail("parseSeed disagrees with the documented seed forms", text);
}

/// Arguments are the input split at NUL bytes, as a shell would hand them over.
void checkArguments(std::string_view input)
{
    // Every argument other than -, --tones, --help and -h counts as a seed, so the request must
    // hold exactly that many, and stdinPosition may not exceed the seed count.
    const std::vector<std::string_view> arguments = split(input, '\0');
    // Only a successful parse is compared; a rejection is checked for its message alone.
    try {
        const tools::SchemeRequest request = tools::parseArguments(arguments);
        std::size_t seeds = 0;
        bool dash = false;
        for (const std::string_view argument : arguments) {
            if (argument == "-")
                dash = true;
            else if (argument != "--tones" && argument != "--help" && argument != "-h")
                ++seeds;
        }
        if (request.seeds.size() != seeds || request.readStdin != dash
            || request.stdinPosition > request.seeds.size())
            fail("parseArguments lost or invented a seed", input);
    } catch (const tools::UsageError& error) {
        checkMessage(error, input);
    }
}

/// Lines are what std::getline gives: the input split at line feeds, without a last empty one.
void checkLines(std::string_view input)
{
    // A trailing line feed would leave an empty last part that std::getline never yields.
    std::vector<std::string_view> lines = split(input, '\n');
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    std::vector<ui::Argb> expected;
    bool valid = true;
    for (const std::string_view line : lines) {
        // The length limit applies to the untrimmed line, and the first bad line makes the whole
        // input invalid.
        if (line.size() > tools::maxSeedLineLength) {
            valid = false;
            break;
        }
        const std::string_view seed = withoutBlanks(line);
        // Blank lines are skipped, not errors.
        if (seed.empty())
            continue;
        const auto value = expectedSeed(seed);
        if (!value) {
            valid = false;
            break;
        }
        expected.push_back(*value);
    }

    std::istringstream stream { std::string(input) };
    try {
        // When readSeeds returns, it must match the expected seeds and the input must have been
        // valid: an invalid input has to throw.
        if (tools::readSeeds(stream) != expected || !valid)
            fail("readSeeds disagrees with the documented seed forms", input);
    } catch (const tools::UsageError& error) {
        checkMessage(error, input);
        // A thrown error is right only for invalid input, and its message must name a line.
        if (valid)
            fail("readSeeds rejected lines that are all short enough and valid seeds or blank",
                input);
        if (std::string_view(error.what()).find("line ") == std::string_view::npos)
            fail("readSeeds' error does not name the line", input);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The same bytes drive all four checks, each reading them in its own way.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    checkEscaping(input);
    checkSeed(input);
    checkArguments(input);
    checkLines(input);
    return 0;
}
