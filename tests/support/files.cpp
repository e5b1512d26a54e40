// Files in tests: whole files read at once, and temporary files and folders under TMPDIR.
#include "tests/support/files.h"

#include <cerrno>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <cstdlib>
#include <unistd.h>
#endif

namespace ui::test {

std::string readFile(const std::filesystem::path& path)
{
    // A file that cannot be opened yields no characters, so "" comes back; only `text`'s failbit
    // is set.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::filesystem::path temporaryDirectory()
{
    // The standard library reads TMPDIR (and TMP, TEMP on Windows) itself.
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    // Falls back to /tmp when temp_directory_path reports an error, for example when TMPDIR names
    // no existing folder.
    return error ? std::filesystem::path("/tmp") : folder;
}

#ifndef _WIN32

std::string temporaryFolder(const std::string& stem)
{
    std::string pattern = (temporaryDirectory() / (stem + "-XXXXXX")).string();
    // mkdtemp replaces the six X's in place and creates the folder with mode 0700, so `pattern`
    // becomes the new folder's path.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp " + pattern + " failed: errno " + std::to_string(errno));
    return pattern;
}

std::string temporaryPath(const std::string& stem)
{
    std::string pattern = (temporaryDirectory() / (stem + "-XXXXXX")).string();
    // mkstemp creates and opens a file under a unique name; only the path is returned, so the
    // descriptor is closed at once.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        throw std::runtime_error("mkstemp " + pattern + " failed: errno " + std::to_string(errno));
    close(fd);
    return pattern;
}

#else

std::string temporaryFolder(const std::string& stem)
{
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        // A random hex suffix; create_directory returns false for a name that already exists, so
        // up to 100 names are tried before giving up.
        name << stem << "-" << std::hex << random();
        const auto folder = temporaryDirectory() / name.str();
        std::error_code error;
        if (std::filesystem::create_directory(folder, error))
            return folder.string();
    }
    throw std::runtime_error(
        "cannot make a temporary folder " + stem + " in " + temporaryDirectory().string());
}

#endif

} // namespace ui::test
