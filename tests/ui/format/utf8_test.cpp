// UTF-8 read and written: valid text, one replacement per maximal ill-formed subpart, encoding,
// and cutting at a character's boundary.
#include "ui/format/utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// A one-letter name keeps the long rows of expected replacements below readable.
constexpr char32_t r = ui::replacementCharacter;

// Maps each code point through appendUtf8, so the bytes makeValidUtf8 must produce are stated in
// terms of what decoding gives.
std::string encoded(const std::u32string& codePoints)
{
    std::string bytes;
    for (const char32_t c : codePoints)
        ui::appendUtf8(bytes, c);
    return bytes;
}

// A lead byte followed by a valid but cut-off prefix is one replacement: "\xE2\x82" before z gives
// one, and so does "\xE0\xA0", since A0 is inside E0's allowed range. A byte that cannot continue
// the sequence ends it. An overlong "\xE0\x80", a surrogate's "\xED\xA0" or a C0, C1 or F5-and-up
// lead is therefore replaced on its own, and each continuation after it is replaced separately.
TEST(Utf8, DecodesValidTextAndReplacesEachMaximalInvalidSubpart)
{
    const struct {
        const char* name;
        std::string bytes;
        std::u32string expected;
    } cases[] = {
        { "empty", "", U"" },
        { "ascii with a NUL", std::string("a\0b", 3), std::u32string(U"a\0b", 3) },
        { "two-byte Cyrillic", "\xD0\xA8\xD0\xB8", U"\u0428\u0438" },
        { "three-byte ellipsis", "\xE2\x80\xA6", U"\u2026" },
        { "four-byte emoji", "\xF0\x9F\x98\x80", U"\U0001F600" },
        { "highest code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF" },
        { "last before the surrogates", "\xED\x9F\xBF", U"\uD7FF" },
        { "first after the surrogates", "\xEE\x80\x80", U"\uE000" },
        { "U+FFFD itself", "\xEF\xBF\xBD", { r } },
        { "stray continuation", "a\x80z", { U'a', r, U'z' } },
        { "run of continuations", "\x80\xBF\x80", { r, r, r } },
        { "C0 and C1 are never leads", "\xC0\xAF\xC1\xBF", { r, r, r, r } },
        { "overlong NUL", "\xC0\x80", { r, r } },
        { "overlong three-byte", "\xE0\x80\x80", { r, r, r } },
        { "overlong three-byte slash", "\xE0\x80\xAF", { r, r, r } },
        { "overlong four-byte", "\xF0\x80\x80\x80", { r, r, r, r } },
        { "overlong four-byte, highest", "\xF0\x8F\xBF\xBF", { r, r, r, r } },
        { "surrogate", "\xED\xA0\x80", { r, r, r } },
        { "last surrogate", "\xED\xBF\xBF", { r, r, r } },
        { "above U+10FFFF", "\xF4\x90\x80\x80", { r, r, r, r } },
        { "F5 and up are never leads", "\xF5\x80\xFF", { r, r, r } },
        { "every byte from F5 to FF", "\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF",
            { r, r, r, r, r, r, r, r, r, r, r } },
        { "truncated three-byte before ascii", "a\xE2\x82z", { U'a', r, U'z' } },
        { "truncated at the end", "ok\xE2\x80", { U'o', U'k', r } },
        { "truncated four-byte before ascii", "\xF0\x9F\x98z", { r, U'z' } },
        { "truncated before a lead", "\xE2\xD0\xA8", { r, U'\u0428' } },
        { "truncated before a valid four-byte", "\xF0\x9F\x98\xF0\x9F\x98\x80",
            { r, U'\U0001F600' } },
        { "two truncated in a row", "\xE2\x82\xE2\x82", { r, r } },
        { "truncated after E0's narrow range", "\xE0\xA0z", { r, U'z' } },
        { "truncated after F4's narrow range", "\xF4\x8F\xBF", { r } },
        { "lone lead at the end", "\xD0", { r } },
        { "Unicode's Table 3-8 example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
            { U'a', r, r, r, U'b', r, U'c', r, r, U'd' } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every r in the expected list must come out of makeValidUtf8 as the three bytes of
        // U+FFFD, because encoded passes each one through appendUtf8.
        EXPECT_EQ(ui::decodeUtf8(c.bytes), c.expected);
        // The valid copy is what decoding reads, so every layer shows the same characters.
        EXPECT_EQ(ui::makeValidUtf8(c.bytes), encoded(c.expected));
    }
}

// decodeUtf8Character reads only the first character. It returns the code point, the bytes used
// and whether they were well formed. A written U+FFFD is 3 bytes and well formed, while a replaced
// subpart gives the same code point with wellFormed false. Empty input gives length 0.
TEST(Utf8, TellsAReplacedSubpartFromAWrittenReplacementCharacter)
{
    const struct {
        const char* name;
        std::string bytes;
        ui::Utf8Character expected;
    } cases[] = {
        { "no bytes", "", { r, 0, false } },
        { "NUL", std::string(1, '\0'), { 0, 1, true } },
        { "U+FFFD in the text", "\xEF\xBF\xBDz", { r, 3, true } },
        { "a truncated sequence takes its lead and continuation", "\xE2\x82z", { r, 2, false } },
        { "an overlong lead takes itself only", "\xC0\x80", { r, 1, false } },
        { "a surrogate's lead takes itself only", "\xED\xA0\x80", { r, 1, false } },
        { "four bytes", "\xF0\x9F\x98\x80z", { U'\U0001F600', 4, true } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The length tells a caller how far to step, and it matches the subpart rule: a truncated
        // sequence spans lead and continuation, while an overlong or surrogate lead spans one
        // byte.
        const ui::Utf8Character character = ui::decodeUtf8Character(c.bytes);
        EXPECT_EQ(character.codePoint, c.expected.codePoint);
        EXPECT_EQ(character.length, c.expected.length);
        EXPECT_EQ(character.wellFormed, c.expected.wellFormed);
    }
}

// The first list holds both ends of the range and each pair where the encoded length changes
// (7F/80, 7FF/800, FFFF/10000), so every length round-trips at its limits. The second list holds
// surrogates and a value past U+10FFFF, which must come out as U+FFFD's bytes.
TEST(Utf8, EncodingRoundTripsAndReplacesWhatIsNotACharacter)
{
    for (const char32_t c :
        { 0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu }) {
        std::string bytes;
        ui::appendUtf8(bytes, c);
        // std::hex prints the failing code point in hexadecimal.
        EXPECT_EQ(ui::decodeUtf8(bytes), std::u32string(1, c)) << std::hex << unsigned(c);
    }
    for (const char32_t c : { 0xD800u, 0xDFFFu, 0x110000u }) {
        std::string bytes;
        ui::appendUtf8(bytes, c);
        EXPECT_EQ(bytes, "\xEF\xBF\xBD") << std::hex << unsigned(c);
    }
}

// truncateUtf8 keeps at most maxBytes bytes and ends on a boundary as decoding counts characters,
// replaced subparts included. So the truncated "\xE2\x82" is kept whole at a limit of 3 but
// dropped entirely at 2, and input already short enough is returned unchanged, ill-formed bytes
// and all.
TEST(Utf8, CutsAtACharactersBoundaryAndNeverInsideOne)
{
    const struct {
        const char* name;
        std::string bytes;
        std::size_t maxBytes;
        std::string expected;
    } cases[] = {
        { "short enough", "abc", 3, "abc" },
        { "short enough, ill-formed kept", "a\xE2\x82", 3, "a\xE2\x82" },
        { "nothing", "abc", 0, "" },
        { "ascii", "abcdef", 4, "abcd" },
        { "at the end of a two-byte", "a\xD0\xA8\xD0\xB8", 3, "a\xD0\xA8" },
        { "inside a two-byte", "a\xD0\xA8\xD0\xB8", 4, "a\xD0\xA8" },
        { "inside the first four-byte", "\xF0\x9F\x98\x80z", 3, "" },
        { "inside a four-byte, after ascii", "ab\xF0\x9F\x98\x80", 5, "ab" },
        // Each stray continuation byte is a replaced character of its own, so a run of them is
        // cut anywhere rather than backed off to nothing.
        { "stray continuations", "\x80\x80\x80\x80", 2, "\x80\x80" },
        { "after a truncated sequence", "a\xE2\x82zz", 3, "a\xE2\x82" },
        { "inside a truncated sequence", "a\xE2\x82zz", 2, "a" },
        { "a valid character after a cut one", "\xF0\x9F\x98\xD0\xA8z", 5, "\xF0\x9F\x98\xD0\xA8" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The view points into c.bytes, which lives in the cases array for the whole loop.
        const std::string_view cut = ui::truncateUtf8(c.bytes, c.maxBytes);
        EXPECT_EQ(cut, c.expected);
        // The cut reads as the first characters of the whole, no character changed.
        const std::u32string whole = ui::decodeUtf8(c.bytes);
        const std::u32string start = ui::decodeUtf8(cut);
        // Holds for every case: a cut may only drop characters from the end, never change how the
        // kept bytes decode.
        EXPECT_EQ(whole.substr(0, start.size()), start);
    }
}

} // namespace
