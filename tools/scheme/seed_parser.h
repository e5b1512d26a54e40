// Reading the `scheme` tool's command line and seed colours.
#pragma once

#include "ui/color/argb.h"

#include <cstddef>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

/// Bad input from the user: the message names the argument or line and what was expected.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The most bytes a line of seeds on stdin may hold, its line break not counted.
inline constexpr std::size_t maxSeedLineLength = 1024;

/// `text` as it may be shown in a message: printable ASCII as it is, and every other byte
/// (controls, escape sequences, bytes above 0x7E) and the backslash itself as \xNN.
std::string escapedForMessage(std::string_view text);

/// The seed written in `text`: "0xAARRGGBB" (or "0X…"), "AARRGGBB", "#RRGGBB" or "RRGGBB", with
/// hex digits of either case; six digits mean opaque. Nothing else is accepted, not even
/// surrounding spaces. Throws UsageError naming `text`.
ui::Argb parseSeed(std::string_view text);

/// What the command line asks for.
struct SchemeRequest {
    bool help = false;
    bool tones = false;
    bool readStdin = false;
    /// The seeds given as arguments, in order.
    std::vector<ui::Argb> seeds;
    /// With readStdin, where in `seeds` the seeds read from stdin go.
    std::size_t stdinPosition = 0;
};

/// The request of the arguments after the program name: seeds, "-" (read seeds from stdin, at
/// most once), "--tones" and "--help" / "-h". Throws UsageError for an unknown option, a bad
/// seed, or when no seed is given at all (unless help is asked, which needs nothing else).
SchemeRequest parseArguments(const std::vector<std::string_view>& arguments);

/// The seeds of `input`, one per line; blank lines are skipped, and spaces, tabs and a carriage
/// return around a seed are ignored. Throws UsageError naming the line number of a bad seed or
/// of a line longer than maxSeedLineLength (read no further than that), and std::runtime_error
/// if the stream fails.
std::vector<ui::Argb> readSeeds(std::istream& input);

/// The usage text printed by --help.
std::string usageText();

} // namespace tools
