// One line of user-dirs.dirs, read the way a POSIX shell would read it when sourcing the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace plugins {

/// The folder a user-dirs.dirs line gives: either a path inside the home folder or an absolute one.
struct UserDirsEntry {
    /// Whether `path` is relative to the home folder ("$HOME/..." or "$HOME").
    bool insideHome;
    /// Inside the home folder: the relative part, empty for the home folder itself. Otherwise the
    /// absolute path.
    std::filesystem::path path;
};

/// The value that line `line` (without its line break) assigns to `key`, as in
/// `KEY="$HOME/Papers"` or `KEY="/srv/papers"`, with blanks allowed around the `=`. Inside the
/// double quotes a backslash escapes only `$`, a backquote, `"` and `\`; before any other
/// character it stays. The value must be "$HOME", start with "$HOME/", or be an absolute path; a
/// `$` or backquote that a shell would expand anywhere else, a relative path, an unquoted or
/// unterminated value, or anything but blanks or a comment after the closing quote gives no
/// value, as does a comment line or another key. Never throws except std::bad_alloc.
std::optional<UserDirsEntry> parseUserDirsLine(std::string_view line, std::string_view key);

} // namespace plugins
