// Fuzzes the user-dirs.dirs line reader: the input is a file, read line by line for both keys
// as the paths service reads it. A value that is found must be the kind of path it says it is,
// and blanks before the line or a comment after it must not change it.
#include "plugins/linux/user_dirs_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

[[noreturn]] void fail(const char* what, std::string_view line)
{
    std::fprintf(stderr, "user_dirs_fuzzer: %s (line of %zu bytes)\n", what, line.size());
    std::abort();
}

bool sameEntry(
    const std::optional<plugins::UserDirsEntry>& a, const std::optional<plugins::UserDirsEntry>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->insideHome == b->insideHome && a->path == b->path;
}

void checkLine(std::string_view line, std::string_view key)
{
    const auto entry = plugins::parseUserDirsLine(line, key);
    if (entry) {
        if (entry->insideHome && !entry->path.empty() && !entry->path.is_relative())
            fail("a folder inside the home folder is not a relative path", line);
        if (!entry->insideHome && !entry->path.is_absolute())
            fail("a folder outside the home folder is not an absolute path", line);
        const std::string_view rest = std::string_view(line).substr(line.find_first_not_of(" \t"));
        if (rest.substr(0, key.size()) != key)
            fail("a value for a line that does not start with the key", line);
    }
    if (!sameEntry(entry, plugins::parseUserDirsLine(" \t" + std::string(line), key)))
        fail("blanks before the line changed its value", line);
    if (entry && !sameEntry(entry, plugins::parseUserDirsLine(std::string(line) + " # x", key)))
        fail("a comment after the line changed its value", line);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    for (std::size_t start = 0; start < file.size();) {
        auto end = file.find('\n', start);
        if (end == std::string_view::npos)
            end = file.size();
        const std::string_view line = file.substr(start, end - start);
        checkLine(line, "XDG_DOCUMENTS_DIR");
        checkLine(line, "XDG_DOWNLOAD_DIR");
        start = end + 1;
    }
    return 0;
}
