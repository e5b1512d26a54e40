// XDG base directories and user directories, read from the environment and user-dirs.dirs.
#include "plugins/linux/xdg_paths.h"

#include "plugins/linux/user_dirs_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

// A user directory such as XDG_DOCUMENTS_DIR: the environment, then user-dirs.dirs (the last
// valid line wins, as when a shell sources it), then `fallback` inside the home folder.
fs::path userDirectory(const char* key, std::string_view folder, std::string_view fallback)
{
    if (auto fromEnvironment = absoluteFromEnvironment(key))
        return *fromEnvironment;

    // The home folder is looked up only when something needs it: an absolute entry in a file
    // found through XDG_CONFIG_HOME does without one.
    std::optional<fs::path> home;
    const auto homeFolder = [&]() -> const fs::path& {
        if (!home)
            home = homeDirectory(folder);
        return *home;
    };
    std::optional<fs::path> config = absoluteFromEnvironment("XDG_CONFIG_HOME");
    if (!config)
        config = homeFolder() / ".config";
    std::optional<UserDirsEntry> found;
    std::ifstream file(*config / "user-dirs.dirs");
    for (std::string line; std::getline(file, line);) {
        if (auto entry = parseUserDirsLine(line, key))
            found = std::move(entry);
    }
    if (!found)
        return homeFolder() / fallback;
    if (!found->insideHome)
        return found->path;
    return found->path.empty() ? homeFolder() : homeFolder() / found->path;
}

} // namespace

void XdgPaths::checkRegistration() { homeDirectory("home"); }

std::string XdgPaths::temporaryDirectory() const
{
    return absoluteFromEnvironment("TMPDIR").value_or(fs::path("/tmp")).string();
}

std::string XdgPaths::applicationSupportDirectory() const
{
    auto data = absoluteFromEnvironment("XDG_DATA_HOME");
    if (!data)
        data = homeDirectory("application support") / ".local" / "share";
    return (*data / applicationFolderName).string();
}

std::string XdgPaths::documentsDirectory() const
{
    return userDirectory("XDG_DOCUMENTS_DIR", "documents", "Documents").string();
}

std::string XdgPaths::downloadsDirectory() const
{
    return userDirectory("XDG_DOWNLOAD_DIR", "downloads", "Downloads").string();
}

} // namespace plugins
