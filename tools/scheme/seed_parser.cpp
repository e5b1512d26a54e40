// Reading the `scheme` tool's command line and seed colours.
#include "tools/scheme/seed_parser.h"

#include <array>
#include <string>

namespace tools {

namespace {

// Upper-case digits for the \xHH escapes of escapedForMessage.
constexpr char hexDigits[] = "0123456789ABCDEF";

// Returns -1 for any byte that is not a hex digit of either case; parseSeed checks every digit
// before it uses the values.
int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

[[noreturn]] void rejectSeed(std::string_view text, std::string_view expected)
{
    throw UsageError("bad seed \"" + escapedForMessage(text) + "\": " + std::string(expected));
}

// Strips spaces, tabs and carriage returns from both ends, so CRLF input reads like LF input; an
// all-blank line becomes empty, which readSeeds skips.
std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view blanks = " \t\r";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

} // namespace

// Keeps printable ASCII bytes and writes every other byte, and the backslash itself, as \xHH: a
// tab becomes \x09 and a backslash \x5C, so an escape in the message can't be mistaken for text
// that was typed.
std::string escapedForMessage(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '\\') {
            escaped += c;
            continue;
        }
        escaped += "\\x";
        escaped += hexDigits[byte >> 4];
        escaped += hexDigits[byte & 0xF];
    }
    return escaped;
}

// A 0x prefix demands 8 digits and # demands 6; bare digits may be 6 or 8. Non-hex digits are
// reported before length, so "#FFG" gets the digit message, "#FFF" gets the # message, and "0x"
// alone gets the 0x message because its empty digit run passes the first loop.
ui::Argb parseSeed(std::string_view text)
{
    std::string_view digits = text;
    bool needsAlpha = false;
    bool needsNoAlpha = false;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        needsAlpha = true;
    } else if (!digits.empty() && digits[0] == '#') {
        digits.remove_prefix(1);
        needsNoAlpha = true;
    }
    for (const char c : digits) {
        if (hexDigitValue(c) < 0) {
            rejectSeed(
                text, "not a colour; write 0xAARRGGBB, AARRGGBB, #RRGGBB or RRGGBB in hex digits");
        }
    }
    if (needsAlpha && digits.size() != 8) {
        rejectSeed(text, "0x must be followed by exactly 8 hex digits (0xAARRGGBB)");
    }
    if (needsNoAlpha && digits.size() != 6) {
        rejectSeed(text, "# must be followed by exactly 6 hex digits (#RRGGBB)");
    }
    if (digits.size() != 6 && digits.size() != 8) {
        rejectSeed(text, "expected 6 or 8 hex digits (RRGGBB or AARRGGBB)");
    }
    ui::Argb color = 0;
    for (const char c : digits) {
        // Four bits per digit, the first digit highest.
        color = (color << 4) | static_cast<ui::Argb>(hexDigitValue(c));
    }
    // Six digits get an opaque alpha: "673AB7" builds 0x00673AB7 and becomes 0xFF673AB7.
    return digits.size() == 6 ? color | 0xFF000000u : color;
}

// Reads options and seeds in order; --help does not stop the loop, so a bad argument after it
// still throws.
SchemeRequest parseArguments(const std::vector<std::string_view>& arguments)
{
    SchemeRequest request;
    for (const std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            request.help = true;
        } else if (argument == "--tones") {
            request.tones = true;
        } else if (argument == "-") {
            if (request.readStdin) {
                throw UsageError("\"-\" is given twice: stdin can be read only once");
            }
            request.readStdin = true;
            // The count of seeds before "-" is where main inserts the stdin seeds: for "A - B" it
            // is 1, giving A, then stdin's seeds, then B.
            request.stdinPosition = request.seeds.size();
        } else if (argument.size() > 1 && argument[0] == '-') {
            throw UsageError(
                "unknown option \"" + escapedForMessage(argument) + "\" (see scheme --help)");
        } else {
            request.seeds.push_back(parseSeed(argument));
        }
    }
    // With -h or "-" given, an empty seed list is allowed: help needs none, and an empty stdin
    // prints nothing.
    if (!request.help && !request.readStdin && request.seeds.empty()) {
        throw UsageError("no seed given (see scheme --help)");
    }
    return request;
}

std::vector<ui::Argb> readSeeds(std::istream& input)
{
    std::vector<ui::Argb> seeds;
    // One byte more than a line may hold, and one for the terminator: a line that fills it is
    // too long, and is refused without reading the rest of it.
    std::array<char, maxSeedLineLength + 2> buffer {};
    for (std::size_t number = 1;; ++number) {
        // getline stores at most buffer.size() - 1 bytes. A line with its break counts the break
        // in gcount without failing; a final line with no break sets eof; a line that fills the
        // buffer sets fail with maxSeedLineLength + 1 bytes extracted, which the length check
        // refuses.
        input.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto extracted = static_cast<std::size_t>(input.gcount());
        if (input.bad()) {
            throw std::runtime_error("reading seeds from stdin failed");
        }
        // An empty line still extracts its break, so it does not end the loop here.
        if (input.fail() && extracted == 0) {
            break; // the end of the input
        }
        // The line break, when there was one, is counted but not stored.
        const std::size_t length = input.fail() || input.eof() ? extracted : extracted - 1;
        if (length > maxSeedLineLength) {
            throw UsageError("stdin line " + std::to_string(number) + " is longer than "
                + std::to_string(maxSeedLineLength) + " bytes; write one seed per line");
        }
        const std::string_view seed = trimmed(std::string_view(buffer.data(), length));
        if (!seed.empty()) {
            try {
                seeds.push_back(parseSeed(seed));
            } catch (const UsageError& error) {
                // The parse error is raised again with the stdin line number in front.
                throw UsageError("stdin line " + std::to_string(number) + ": " + error.what());
            }
        }
        // A last line without a break sets eof as it is read; it was parsed above, and the loop
        // ends here.
        if (input.eof()) {
            break;
        }
    }
    return seeds;
}

std::string usageText()
{
    return R"(usage: scheme [--tones] SEED... | scheme [--tones] -
Prints the light colour scheme of each seed colour as one JSON object per line:
  {"seed":"0xFF673AB7","primary":"0xFF6F43C0",...,"inversePrimary":"0xFFD3BBFF"}
Colours are written 0xAARRGGBB in upper-case hex.

A SEED is hex digits of either case in one of these forms:
  0xAARRGGBB   AARRGGBB   #RRGGBB   RRGGBB  (six digits are opaque)
The seed's alpha takes no part in the colours.

  -          read seeds from stdin, one per line (blank lines are skipped);
             an empty stdin prints nothing
  --tones    also print each palette's tones 0 to 100:
             "tones":{"P":{"0":"0xFF000000",...},"S":...,"T":...,"N":...,"NV":...,"E":...}
  -h, --help print this help

Exit status: 0 on success, 2 for bad input (nothing is printed then), 1 if output fails.
)";
}

} // namespace tools
