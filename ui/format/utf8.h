// UTF-8 for every layer: decoding with one rule for ill-formed bytes, encoding, and cutting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ui {

/// U+FFFD, which stands in for bytes that are not valid UTF-8.
inline constexpr char32_t replacementCharacter = 0xFFFD;

/// One character read from the front of UTF-8 bytes.
struct Utf8Character {
    /// The code point, or U+FFFD when the bytes are ill-formed.
    char32_t codePoint = replacementCharacter;
    /// The bytes read: the whole sequence (1 to 4) when it is well-formed, else its maximal
    /// subpart (1 to 3), which is replaced as one. 0 only for no bytes at all.
    std::size_t length = 0;
    /// Whether the bytes read are a well-formed sequence (the bytes of U+FFFD itself are one).
    bool wellFormed = false;
};

/// The character at the start of `utf8`. An ill-formed start is read as its maximal subpart,
/// as Unicode recommends: the longest prefix of some well-formed sequence (a truncated one), or
/// else a single byte (a stray continuation byte, C0, C1, F5 to FF, and the lead of an overlong
/// form, a surrogate or a value above U+10FFFF, whose next byte cannot follow it). Reading goes
/// on at the first byte that did not fit, so a character right after a cut one is kept. Empty
/// bytes give a length of 0. Never throws.
Utf8Character decodeUtf8Character(std::string_view utf8);

/// The code points of `utf8`, each maximal subpart of an ill-formed sequence read as one
/// U+FFFD (see decodeUtf8Character()).
std::u32string decodeUtf8(std::string_view utf8);

/// `utf8` with each maximal subpart of an ill-formed sequence replaced by U+FFFD, as
/// decodeUtf8() reads it; well-formed text (NUL included) is returned unchanged.
std::string makeValidUtf8(std::string_view utf8);

/// Appends the UTF-8 form of `codePoint`; surrogates and values above U+10FFFF append U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

/// The longest start of `utf8` of at most `maxBytes` bytes that ends where a character (or a
/// replaced maximal subpart) does, so that it reads as the first characters of the whole.
/// Ill-formed bytes are kept as they are.
std::string_view truncateUtf8(std::string_view utf8, std::size_t maxBytes);

} // namespace ui
