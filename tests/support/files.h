// Files in tests: whole files read at once, and temporary files and folders under TMPDIR.
#pragma once

#include <filesystem>
#include <string>

namespace ui::test {

/// The whole file, or "" when it cannot be read.
std::string readFile(const std::filesystem::path& path);

/// Where temporary files go: TMPDIR (or the system's temporary folder when it is unset).
std::filesystem::path temporaryDirectory();

/// A new empty folder <temporaryDirectory()>/<stem>-XXXXXX that nothing else uses; throws
/// std::runtime_error when none can be made.
std::string temporaryFolder(const std::string& stem);

#ifndef _WIN32
/// A new empty file <temporaryDirectory()>/<stem>-XXXXXX; throws std::runtime_error when none
/// can be made.
std::string temporaryPath(const std::string& stem);
#endif

} // namespace ui::test
