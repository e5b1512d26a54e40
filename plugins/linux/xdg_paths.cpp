// XDG base directories and user directories, read from the environment and user-dirs.dirs.
#include "plugins/linux/xdg_paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace plugins {

namespace {

namespace fs = std::filesystem;

// A set, absolute value of `name`. The base directory rules make a relative value invalid.
std::optional<fs::path> absoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0' || *value != '/')
        return std::nullopt;
    return fs::path(value);
}

// The home folder, for an error about `folder` when there is none.
fs::path homeDirectory(std::string_view folder)
{
    if (auto home = absoluteFromEnvironment("HOME"))
        return *home;

    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<size_t>(suggested) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    int error = 0;
    while ((error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE
        && buffer.size() < (size_t { 1 } << 20))
        buffer.resize(buffer.size() * 2);
    if (found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/')
        return fs::path(found->pw_dir);

    std::string reason = "HOME is not set to an absolute path, and ";
    if (error != 0) {
        reason += "looking up user " + std::to_string(getuid()) + " failed (errno "
            + std::to_string(error) + ": " + std::strerror(error) + ")";
    } else {
        reason += "the user database has no home folder for user " + std::to_string(getuid());
    }
    reason += "; set HOME to your home folder";
    throw PathsError(folder, reason);
}

// The value of `key` in a user-dirs.dirs line: `KEY="$HOME/path"`, `KEY="$HOME"` or
// `KEY="/path"`, shell-quoted (a backslash escapes the next character). Anything else, a
// comment included, has no value.
std::optional<fs::path> userDirectoryFromLine(
    std::string_view line, std::string_view key, const fs::path& home)
{
    const auto skipBlanks = [&line] {
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
    };
    skipBlanks();
    if (line.substr(0, key.size()) != key)
        return std::nullopt;
    line.remove_prefix(key.size());
    skipBlanks();
    if (line.empty() || line.front() != '=')
        return std::nullopt;
    line.remove_prefix(1);
    skipBlanks();
    if (line.empty() || line.front() != '"')
        return std::nullopt;
    line.remove_prefix(1);

    std::string value;
    bool closed = false;
    while (!line.empty()) {
        char c = line.front();
        line.remove_prefix(1);
        if (c == '"') {
            closed = true;
            break;
        }
        if (c == '\\' && !line.empty()) {
            c = line.front();
            line.remove_prefix(1);
        }
        value += c;
    }
    if (!closed)
        return std::nullopt;

    constexpr std::string_view homeVariable = "$HOME";
    if (std::string_view(value).substr(0, homeVariable.size()) == homeVariable
        && (value.size() == homeVariable.size() || value[homeVariable.size()] == '/')) {
        std::string_view relative = std::string_view(value).substr(homeVariable.size());
        while (!relative.empty() && relative.front() == '/')
            relative.remove_prefix(1);
        return relative.empty() ? home : home / relative;
    }
    if (!value.empty() && value.front() == '/')
        return fs::path(value);
    return std::nullopt;
}

// A user directory such as XDG_DOCUMENTS_DIR: the environment, then user-dirs.dirs (the last
// valid line wins, as when a shell sources it), then `fallback` inside the home folder.
fs::path userDirectory(const char* key, std::string_view folder, std::string_view fallback)
{
    if (auto fromEnvironment = absoluteFromEnvironment(key))
        return *fromEnvironment;

    const fs::path home = homeDirectory(folder);
    const fs::path config = absoluteFromEnvironment("XDG_CONFIG_HOME").value_or(home / ".config");
    std::optional<fs::path> found;
    std::ifstream file(config / "user-dirs.dirs");
    for (std::string line; std::getline(file, line);) {
        if (auto value = userDirectoryFromLine(line, key, home))
            found = std::move(value);
    }
    return found ? *found : home / fallback;
}

} // namespace

void XdgPaths::checkRegistration() { homeDirectory("home"); }

fs::path XdgPaths::temporaryDirectory() const
{
    return absoluteFromEnvironment("TMPDIR").value_or(fs::path("/tmp"));
}

fs::path XdgPaths::applicationSupportDirectory() const
{
    auto data = absoluteFromEnvironment("XDG_DATA_HOME");
    if (!data)
        data = homeDirectory("application support") / ".local" / "share";
    return *data / applicationFolderName;
}

fs::path XdgPaths::documentsDirectory() const
{
    return userDirectory("XDG_DOCUMENTS_DIR", "documents", "Documents");
}

fs::path XdgPaths::downloadsDirectory() const
{
    return userDirectory("XDG_DOWNLOAD_DIR", "downloads", "Downloads");
}

} // namespace plugins
