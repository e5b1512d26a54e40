// Standard output for the start-up warning: stdio on POSIX, the console or the handle on Windows.
#include "plugins/stdout_line.h"

#include <cstdio>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <climits>
#include <new>
#include <string>
#include <windows.h>
#endif

namespace plugins {

#if defined(_WIN32)

namespace {

bool writeBytes(HANDLE handle, const char* data, size_t size)
{
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// A console takes UTF-16: its code page may not be UTF-8.
bool writeConsole(HANDLE console, std::string_view utf8)
{
    if (utf8.size() > static_cast<size_t>(INT_MAX))
        return false;
    std::wstring wide;
    if (!utf8.empty()) {
        const int length = MultiByteToWideChar(
            CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        if (length <= 0)
            return false;
        wide.resize(static_cast<size_t>(length));
        MultiByteToWideChar(
            CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    }
    wide += L'\n';
    const wchar_t* data = wide.data();
    size_t left = wide.size();
    while (left > 0) {
        const DWORD chunk = left > 0x4000 ? 0x4000 : static_cast<DWORD>(left);
        DWORD written = 0;
        if (!WriteConsoleW(console, data, chunk, &written, nullptr) || written == 0)
            return false;
        data += written;
        left -= written;
    }
    return true;
}

void writeLineTo(HANDLE handle, std::string_view utf8)
{
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        writeConsole(handle, utf8);
        return;
    }
    // WriteFile leaves nothing buffered in this process. FlushFileBuffers is not called: on a
    // pipe it waits until the reader has read everything, which could hold up start-up.
    if (writeBytes(handle, utf8.data(), utf8.size()))
        writeBytes(handle, "\n", 1);
}

} // namespace

void writeStdoutLine(std::string_view utf8) noexcept
{
    // Whatever printf has buffered goes first, so lines keep their order.
    std::fflush(stdout);
    try {
        const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        if (out != nullptr && out != INVALID_HANDLE_VALUE) {
            writeLineTo(out, utf8);
            return;
        }
        // A GUI process started from a console has no standard output; its parent's console
        // takes the line. ERROR_ACCESS_DENIED: this process is attached to a console already.
        if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
            return;
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE)
            return;
        writeLineTo(console, utf8);
        CloseHandle(console);
    } catch (const std::bad_alloc&) {
        // Out of memory while converting for the console: the warning is dropped, start-up goes on.
    }
}

#else

void writeStdoutLine(std::string_view utf8) noexcept
{
    if (!utf8.empty())
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

#endif

} // namespace plugins
