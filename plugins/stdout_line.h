// One line of UTF-8 text to the process's standard output, even from a GUI executable.
#pragma once

#include <string>
#include <string_view>

namespace plugins {

/// Writes `utf8` and a newline to standard output and flushes, after anything the C runtime has
/// buffered for it. On Windows a GUI process without a standard output writes to its parent's
/// console instead, and drops the line when there is none (it never opens a console of its own);
/// it is attached to that console only while it writes. A line that cannot be written (a reader
/// that has closed its pipe, a full disk) is dropped, and stdoutLineFailure() says why from then
/// on. Never throws, and never ends the process: on POSIX, SIGPIPE is held back for the write.
void writeStdoutLine(std::string_view utf8) noexcept;

/// Why the first line writeStdoutLine could not write was dropped, with the OS error code (e.g.
/// "errno 32: Broken pipe"), or an empty string while every line has been written. A GUI
/// process with no console to write to drops its line without failing. For tools whose exit
/// status must tell that their output was lost.
std::string stdoutLineFailure();

} // namespace plugins
