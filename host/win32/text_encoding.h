// Conversions between the view layer's UTF-8 and the UTF-16 that Win32 calls take.
#pragma once

#include <string>
#include <string_view>

namespace host {

/// UTF-16 of `utf8`; an invalid sequence becomes U+FFFD. Never throws for bad input.
std::wstring toUtf16(std::string_view utf8);
/// UTF-8 of `utf16`; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::wstring_view utf16);

} // namespace host
