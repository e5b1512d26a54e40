// Conversions between the view layer's UTF-8 and the UTF-16 that Win32 calls take.
#include "host/win32/text_encoding.h"

#include <climits>
#include <stdexcept>
#include <windows.h>

namespace host {
namespace {

int checkedLength(std::size_t size)
{
    if (size > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("text of more than 2^31 units cannot be converted");
    return static_cast<int>(size);
}

} // namespace

std::wstring toUtf16(std::string_view utf8)
{
    if (utf8.empty())
        return {};
    const int inputLength = checkedLength(utf8.size());
    // Without MB_ERR_INVALID_CHARS invalid input is replaced, not refused.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inputLength, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inputLength, result.data(), length);
    return result;
}

std::string toUtf8(std::wstring_view utf16)
{
    if (utf16.empty())
        return {};
    const int inputLength = checkedLength(utf16.size());
    const int length
        = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), inputLength, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, utf16.data(), inputLength, result.data(), length, nullptr, nullptr);
    return result;
}

} // namespace host
