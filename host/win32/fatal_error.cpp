// How the Windows entry point reports the error that ends the process.
#include "host/win32/fatal_error.h"

#include "host/win32/text_encoding.h"
#include "program_name.h"

#include <string>
#include <windows.h>

namespace host {
namespace {

// False when there is no usable standard error, so the caller falls back to a message box.
bool writeToStandardError(const std::string& line)
{
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    // A GUI process with no console or redirection has a null handle or one of unknown type.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE
        || GetFileType(handle) == FILE_TYPE_UNKNOWN)
        return false;
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console, which takes the text as UTF-16; a file or pipe
    // gets the UTF-8 bytes as they are.
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring text = toUtf16(line);
        DWORD written = 0;
        return WriteConsoleW(
                   handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr)
            != FALSE;
    }
    DWORD written = 0;
    const bool ok
        = WriteFile(handle, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)
        != FALSE;
    // Its result is not checked: whether the write itself succeeded decides the return.
    FlushFileBuffers(handle);
    return ok;
}

} // namespace

void reportFatalError(std::string_view message)
{
    const std::string text = std::string(ui::programName) + ": " + std::string(message);
    if (writeToStandardError(text + "\n"))
        return;
    MessageBoxW(
        nullptr, toUtf16(text).c_str(), toUtf16(ui::programName).c_str(), MB_OK | MB_ICONERROR);
}

} // namespace host
