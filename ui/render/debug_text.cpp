// Formatting helpers for debug dumps.
#include "ui/render/debug_text.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace ui::detail {

std::string formatNumber(double value)
{
    // Infinities and NaN are handled before to_chars so they print these fixed spellings.
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    if (std::isnan(value)) {
        return "nan";
    }
    // Room for the largest double in full: a sign, 309 digits, the point and three decimals.
    // to_chars gives the same digits on every platform and in every locale.
    char buffer[std::numeric_limits<double>::max_exponent10 + 8];
    const std::to_chars_result end
        = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    assert(end.ec == std::errc {} && "formatNumber: buffer too small");
    std::string text(buffer, end.ptr);
    // Trailing zeros are trimmed: "2.500" becomes "2.5", and "3.000" becomes "3." and then,
    // without the point, "3".
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    // A small negative value such as -0.0004 rounds to "-0.000" and trims to "-0", which is shown
    // as "0".
    if (text == "-0") {
        text = "0";
    }
    return text;
}

std::string formatArgb(Argb color)
{
    char buffer[16];
    // Always eight upper-case hex digits, so opaque black prints as 0xFF000000.
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(color));
    return buffer;
}

std::string formatRect(const Rect& rect)
{
    return concat("[", formatNumber(rect.x), ",", formatNumber(rect.y), " ",
        formatNumber(rect.width), "x", formatNumber(rect.height), "]");
}

std::string quoted(std::string_view text)
{
    std::string result = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Quotes and backslashes get a backslash, and newline becomes \n; other control bytes and
        // DEL become \xNN (a tab is \x09), and bytes from 0x80 up pass through unchanged.
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (c == '\n') {
            result += "\\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\x%02X", static_cast<unsigned>(byte));
            result += buffer;
        } else {
            result += c;
        }
    }
    result += '"';
    return result;
}

} // namespace ui::detail
