// UTF-8 decoding with replacement of invalid bytes, and encoding.
#pragma once

#include <string>
#include <string_view>

namespace ui {

/// U+FFFD, which stands in for bytes that are not valid UTF-8.
inline constexpr char32_t replacementCharacter = 0xFFFD;

/// The code points of `utf8`. Each maximal subpart of an ill-formed sequence (a stray
/// continuation byte, a truncated sequence, an overlong form, a surrogate, a value above
/// U+10FFFF) becomes one U+FFFD, and decoding resumes at the next byte that could start a
/// character, as Unicode recommends. Never throws.
std::u32string decodeUtf8(std::string_view utf8);

/// Appends the UTF-8 form of `codePoint`; surrogates and values above U+10FFFF append U+FFFD.
void appendUtf8(std::string& out, char32_t codePoint);

} // namespace ui
