// Shell-like reading of one user-dirs.dirs line.
#include "plugins/linux/user_dirs_line.h"

#include <string>

namespace plugins {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void skipBlanks(std::string_view& text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
}

// Inside double quotes a POSIX shell lets a backslash escape only these; before anything else
// the backslash is kept. (An escaped line break cannot occur: the line has none.)
bool isEscapableInDoubleQuotes(char c) { return c == '$' || c == '`' || c == '"' || c == '\\'; }

} // namespace

std::optional<UserDirsEntry> parseUserDirsLine(std::string_view line, std::string_view key)
{
    skipBlanks(line);
    if (line.substr(0, key.size()) != key)
        return std::nullopt;
    line.remove_prefix(key.size());
    skipBlanks(line);
    if (line.empty() || line.front() != '=')
        return std::nullopt;
    line.remove_prefix(1);
    skipBlanks(line);
    if (line.empty() || line.front() != '"')
        return std::nullopt;
    line.remove_prefix(1);

    constexpr std::string_view homeVariable = "$HOME";
    bool insideHome = false;
    if (line.substr(0, homeVariable.size()) == homeVariable) {
        const std::string_view rest = line.substr(homeVariable.size());
        if (rest.empty() || (rest.front() != '/' && rest.front() != '"'))
            return std::nullopt; // another variable, such as $HOMEWORK
        insideHome = true;
        line.remove_prefix(homeVariable.size());
    }

    std::string value;
    bool closed = false;
    while (!line.empty()) {
        char c = line.front();
        line.remove_prefix(1);
        if (c == '"') {
            closed = true;
            break;
        }
        // A shell would expand these; what it would make of them is not ours to guess.
        if (c == '$' || c == '`')
            return std::nullopt;
        if (c == '\\' && !line.empty() && isEscapableInDoubleQuotes(line.front())) {
            c = line.front();
            line.remove_prefix(1);
        }
        value += c;
    }
    if (!closed)
        return std::nullopt;

    // Blanks, a carriage return from a CRLF file, or blanks and a comment may follow. A shell
    // would join anything else to the value (`"/a"b` is "/ab", `"/a"#b` is "/a#b"), or run it.
    const auto isTrailingSpace = [](char c) { return isBlank(c) || c == '\r'; };
    if (!line.empty() && !isTrailingSpace(line.front()))
        return std::nullopt;
    while (!line.empty() && isTrailingSpace(line.front()))
        line.remove_prefix(1);
    if (!line.empty() && line.front() != '#')
        return std::nullopt;

    if (insideHome) {
        std::string_view relative = value;
        while (!relative.empty() && relative.front() == '/')
            relative.remove_prefix(1);
        return UserDirsEntry { true, std::filesystem::path(relative) };
    }
    if (value.empty() || value.front() != '/')
        return std::nullopt;
    return UserDirsEntry { false, std::filesystem::path(value) };
}

} // namespace plugins
