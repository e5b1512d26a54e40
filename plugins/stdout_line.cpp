// Standard output for the start-up warning: stdio on POSIX, the console or the handle on Windows.
#include "plugins/stdout_line.h"

#include <atomic>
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
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <pthread.h>
#include <unistd.h>
#endif

namespace plugins {

namespace {

// The first failure's OS error code; constant-initialised, so safe before main and from any
// thread.
std::atomic<bool> s_failed { false };
std::atomic<unsigned long> s_failureCode { 0 };

void recordFailure(unsigned long code) noexcept
{
    bool expected = false;
    if (s_failed.compare_exchange_strong(expected, true))
        s_failureCode.store(code);
}

} // namespace

#if defined(_WIN32)

namespace {

// False with the failure recorded when the handle takes less than all of it.
bool writeBytes(HANDLE handle, const char* data, size_t size)
{
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(handle, data, chunk, &written, nullptr)) {
            recordFailure(GetLastError());
            return false;
        }
        if (written == 0) {
            recordFailure(ERROR_WRITE_FAULT);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// A console takes UTF-16: its code page may not be UTF-8.
void writeConsole(HANDLE console, std::string_view utf8)
{
    if (utf8.size() > static_cast<size_t>(INT_MAX)) {
        recordFailure(ERROR_ARITHMETIC_OVERFLOW);
        return;
    }
    std::wstring wide;
    if (!utf8.empty()) {
        const int length = MultiByteToWideChar(
            CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
        if (length <= 0) {
            recordFailure(GetLastError());
            return;
        }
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
        if (!WriteConsoleW(console, data, chunk, &written, nullptr)) {
            recordFailure(GetLastError());
            return;
        }
        if (written == 0) {
            recordFailure(ERROR_WRITE_FAULT);
            return;
        }
        data += written;
        left -= written;
    }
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

// The parent's console, attached for the lifetime of this object. A process stays attached
// until it calls FreeConsole, and an attached process ends with its console: Ctrl+C in it or
// closing its window would end the GUI process too. A console this process had already is
// used and kept.
class ParentConsole {
public:
    ParentConsole()
    {
        m_attached = AttachConsole(ATTACH_PARENT_PROCESS) != 0;
        m_usable = m_attached || GetLastError() == ERROR_ACCESS_DENIED;
    }
    ParentConsole(const ParentConsole&) = delete;
    ParentConsole& operator=(const ParentConsole&) = delete;
    ~ParentConsole()
    {
        if (m_attached)
            FreeConsole();
    }

    /// Whether this process has a console to write to now.
    bool usable() const { return m_usable; }

private:
    bool m_attached = false;
    bool m_usable = false;
};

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
        // takes the line. When there is none the line is dropped, which is no failure: a GUI
        // process started from the desktop has nowhere to write it.
        const ParentConsole parent;
        if (!parent.usable())
            return;
        const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (console == INVALID_HANDLE_VALUE) {
            recordFailure(GetLastError());
            return;
        }
        writeLineTo(console, utf8);
        CloseHandle(console);
    } catch (const std::bad_alloc&) {
        // Out of memory while converting for the console: the warning is dropped, start-up goes on.
        recordFailure(ERROR_NOT_ENOUGH_MEMORY);
    }
}

std::string stdoutLineFailure()
{
    if (!s_failed.load())
        return {};
    return "error " + std::to_string(s_failureCode.load());
}

#else

namespace {

// Holds SIGPIPE back on this thread for the lifetime of the object, so that a write to a pipe
// nobody reads fails with EPIPE instead of ending the process, and takes back a SIGPIPE that
// was raised meanwhile. One that was pending already stays pending.
class HeldPipeSignal {
public:
    HeldPipeSignal() noexcept
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        m_held = pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous) == 0;
        m_wasPending = m_held && isPending();
    }
    HeldPipeSignal(const HeldPipeSignal&) = delete;
    HeldPipeSignal& operator=(const HeldPipeSignal&) = delete;
    ~HeldPipeSignal()
    {
        if (!m_held)
            return;
        if (!m_wasPending && isPending()) {
            const timespec noWait {};
            sigtimedwait(&m_pipe, nullptr, &noWait);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }

private:
    static bool isPending() noexcept
    {
        sigset_t pending;
        return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
    }

    sigset_t m_pipe {};
    sigset_t m_previous {};
    bool m_held = false;
    bool m_wasPending = false;
};

// False with errno set when the descriptor takes less than all of it.
bool writeAll(int descriptor, const char* data, std::size_t size) noexcept
{
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = EIO;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

void writeStdoutLine(std::string_view utf8) noexcept
{
    const HeldPipeSignal held;
    // Whatever printf has buffered goes first, so lines keep their order. The line itself is
    // written below stdio, so that none of it is left buffered to fail again at exit.
    if (std::fflush(stdout) != 0) {
        recordFailure(static_cast<unsigned long>(errno));
        return;
    }
    if (!writeAll(STDOUT_FILENO, utf8.data(), utf8.size()) || !writeAll(STDOUT_FILENO, "\n", 1))
        recordFailure(static_cast<unsigned long>(errno));
}

std::string stdoutLineFailure()
{
    if (!s_failed.load())
        return {};
    const int code = static_cast<int>(s_failureCode.load());
    return "errno " + std::to_string(code) + ": " + std::strerror(code);
}

#endif

} // namespace plugins
