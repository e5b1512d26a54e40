// One line of UTF-8 text to the process's standard output, even from a GUI executable.
#pragma once

#include <string_view>

namespace plugins {

/// Writes `utf8` and a newline to standard output and flushes, after anything the C runtime has
/// buffered for it. On Windows a GUI process without a standard output writes to its parent's
/// console instead, and drops the line when there is none (it never opens a console of its own).
/// A line that cannot be written is dropped. Never throws.
void writeStdoutLine(std::string_view utf8) noexcept;

} // namespace plugins
