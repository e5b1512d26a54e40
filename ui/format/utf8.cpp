// UTF-8 for every layer: decoding with one rule for ill-formed bytes, encoding, and cutting.
#include "ui/format/utf8.h"

#include <cstdint>

namespace ui {

Utf8Character decodeUtf8Character(std::string_view utf8)
{
    if (utf8.empty())
        return { replacementCharacter, 0, false };
    const auto lead = static_cast<std::uint8_t>(utf8[0]);
    if (lead < 0x80u)
        return { lead, 1, true };
    // The number of continuation bytes, and the range the first of them must lie in: the
    // narrower ranges after E0, ED, F0 and F4 exclude overlong forms, surrogates and values
    // above U+10FFFF (Unicode, table 3-7, well-formed UTF-8 byte sequences).
    std::size_t length = 0;
    std::uint8_t low = 0x80u;
    std::uint8_t high = 0xBFu;
    char32_t codePoint = 0;
    if (lead >= 0xC2u && lead <= 0xDFu) {
        length = 2;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0u && lead <= 0xEFu) {
        length = 3;
        codePoint = lead & 0x0Fu;
        if (lead == 0xE0u)
            low = 0xA0u;
        else if (lead == 0xEDu)
            high = 0x9Fu;
    } else if (lead >= 0xF0u && lead <= 0xF4u) {
        length = 4;
        codePoint = lead & 0x07u;
        if (lead == 0xF0u)
            low = 0x90u;
        else if (lead == 0xF4u)
            high = 0x8Fu;
    } else {
        // 80-BF without a lead, C0-C1 (always overlong), F5-FF (never valid).
        return { replacementCharacter, 1, false };
    }
    for (std::size_t i = 1; i < length; ++i) {
        // The bytes so far are the maximal subpart: the first that does not fit starts afresh.
        if (i >= utf8.size())
            return { replacementCharacter, i, false };
        const auto byte = static_cast<std::uint8_t>(utf8[i]);
        if (byte < low || byte > high)
            return { replacementCharacter, i, false };
        codePoint = (codePoint << 6) | (byte & 0x3Fu);
        low = 0x80u;
        high = 0xBFu;
    }
    return { codePoint, length, true };
}

std::u32string decodeUtf8(std::string_view utf8)
{
    std::u32string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const Utf8Character character = decodeUtf8Character(utf8);
        out.push_back(character.codePoint);
        utf8.remove_prefix(character.length);
    }
    return out;
}

std::string makeValidUtf8(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    while (!utf8.empty()) {
        const Utf8Character character = decodeUtf8Character(utf8);
        if (character.wellFormed)
            out.append(utf8.substr(0, character.length));
        else
            appendUtf8(out, replacementCharacter);
        utf8.remove_prefix(character.length);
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

std::string_view truncateUtf8(std::string_view utf8, std::size_t maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8;
    std::size_t end = 0;
    while (end < utf8.size()) {
        const std::size_t length = decodeUtf8Character(utf8.substr(end)).length;
        if (length > maxBytes - end)
            break;
        end += length;
    }
    return utf8.substr(0, end);
}

} // namespace ui
