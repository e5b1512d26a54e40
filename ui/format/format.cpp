// Text for dumps and messages, shared by every layer.
#include "ui/format/format.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <limits>

namespace ui {

std::string formatNumber(double value)
{
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    if (std::isnan(value)) {
        return "nan";
    }
    // Room for the largest double in full: a sign, 309 digits, a decimal point of a few bytes
    // and three decimals. Both C libraries we build with print the exact value, correctly
    // rounded (to_chars would too, but costs the Windows executable 170 KB of tables).
    char buffer[std::numeric_limits<double>::max_exponent10 + 16];
    const int length = std::snprintf(buffer, sizeof buffer, "%.3f", value);
    assert(length > 4 && static_cast<std::size_t>(length) < sizeof buffer
        && "formatNumber: buffer too small");
    // The decimal point is the locale's: whatever stands between the whole digits and the
    // last three becomes '.'.
    const std::size_t decimals = static_cast<std::size_t>(length) - 3;
    std::size_t whole = buffer[0] == '-' ? 1 : 0;
    while (whole < decimals && buffer[whole] >= '0' && buffer[whole] <= '9') {
        ++whole;
    }
    std::string text(buffer, whole);
    text += '.';
    text.append(buffer + decimals, 3);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    if (text == "-0") {
        text = "0";
    }
    return text;
}

std::string quoted(std::string_view text)
{
    std::string result = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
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

} // namespace ui
