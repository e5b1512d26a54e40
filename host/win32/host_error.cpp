// The exception for a failed Win32 call, carrying the system's error code.
#include "host/win32/host_error.h"

#include "host/win32/text_encoding.h"

#include <cstdio>
#include <windows.h>

namespace host {
namespace {

// The system's description of `code`, without the trailing line break; empty if it has none.
std::string systemMessage(std::uint32_t code)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer != nullptr)
        text.assign(buffer, length);
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return toUtf8(text);
}

std::string describe(const std::string& what, std::uint32_t code)
{
    char number[32];
    // HRESULTs read best in hexadecimal, Win32 error codes in decimal.
    if (code >= 0x80000000u)
        std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(code));
    else
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(code));
    std::string result = what + " (Windows error " + number;
    const std::string message = systemMessage(code);
    if (!message.empty())
        result += ": " + message;
    return result + ")";
}

} // namespace

HostError::HostError(const std::string& what, std::uint32_t code)
    : std::runtime_error(describe(what, code))
    , m_code(code)
{
}

} // namespace host
