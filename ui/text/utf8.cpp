// UTF-8 decoding with replacement of invalid bytes, and encoding.
#include "ui/text/utf8.h"

#include <cstdint>

namespace ui {
namespace {

bool isContinuation(std::uint8_t byte) { return (byte & 0xC0u) == 0x80u; }

} // namespace

std::u32string decodeUtf8(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    const std::size_t size = utf8.size();
    std::size_t i = 0;
    while (i < size) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        if (lead < 0x80u) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The number of continuation bytes, and the range the first of them must lie in: the
        // narrower ranges after E0, ED, F0 and F4 exclude overlong forms, surrogates and values
        // above U+10FFFF (Unicode, table 3-7, well-formed UTF-8 byte sequences).
        int trailing = 0;
        std::uint8_t low = 0x80u;
        std::uint8_t high = 0xBFu;
        char32_t value = 0;
        if (lead >= 0xC2u && lead <= 0xDFu) {
            trailing = 1;
            value = lead & 0x1Fu;
        } else if (lead >= 0xE0u && lead <= 0xEFu) {
            trailing = 2;
            value = lead & 0x0Fu;
            if (lead == 0xE0u)
                low = 0xA0u;
            else if (lead == 0xEDu)
                high = 0x9Fu;
        } else if (lead >= 0xF0u && lead <= 0xF4u) {
            trailing = 3;
            value = lead & 0x07u;
            if (lead == 0xF0u)
                low = 0x90u;
            else if (lead == 0xF4u)
                high = 0x8Fu;
        } else {
            // 80-BF without a lead, C0-C1 (always overlong), F5-FF (never valid).
            out.push_back(replacementCharacter);
            ++i;
            continue;
        }

        std::size_t next = i + 1;
        bool valid = true;
        for (int k = 0; k < trailing; ++k, ++next) {
            if (next >= size) {
                valid = false;
                break;
            }
            const auto byte = static_cast<std::uint8_t>(utf8[next]);
            const bool inRange = k == 0 ? (byte >= low && byte <= high) : isContinuation(byte);
            if (!inRange) {
                valid = false;
                break;
            }
            value = (value << 6) | (byte & 0x3Fu);
        }
        // An ill-formed sequence is replaced as a whole up to the first byte that does not
        // fit; that byte is decoded afresh.
        out.push_back(valid ? value : replacementCharacter);
        i = next;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t codePoint)
{
    if ((codePoint >= 0xD800u && codePoint <= 0xDFFFu) || codePoint > 0x10FFFFu)
        codePoint = replacementCharacter;
    const auto put = [&out](char32_t byte) { out.push_back(static_cast<char>(byte)); };
    if (codePoint < 0x80u) {
        put(codePoint);
    } else if (codePoint < 0x800u) {
        put(0xC0u | (codePoint >> 6));
        put(0x80u | (codePoint & 0x3Fu));
    } else if (codePoint < 0x10000u) {
        put(0xE0u | (codePoint >> 12));
        put(0x80u | ((codePoint >> 6) & 0x3Fu));
        put(0x80u | (codePoint & 0x3Fu));
    } else {
        put(0xF0u | (codePoint >> 18));
        put(0x80u | ((codePoint >> 12) & 0x3Fu));
        put(0x80u | ((codePoint >> 6) & 0x3Fu));
        put(0x80u | (codePoint & 0x3Fu));
    }
}

} // namespace ui
