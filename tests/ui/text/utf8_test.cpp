// UTF-8 decoding: valid text, and one replacement per maximal ill-formed subpart.
#include "ui/text/utf8.h"

#include <gtest/gtest.h>
#include <string>

TEST(Utf8, DecodesValidTextAndReplacesEachMaximalInvalidSubpart)
{
    // r stands in every case below for one replaced ill-formed subpart.
    constexpr char32_t r = ui::replacementCharacter;
    // A maximal subpart that is a valid prefix collapses to one replacement: "truncated before
    // ascii" gives one r for three bytes. Bytes that can never start or continue a sequence give
    // one r each, as in the C0/C1 case.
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
        { "stray continuation", "a\x80z", { U'a', r, U'z' } },
        { "C0 and C1 are never leads", "\xC0\xAF\xC1\xBF", { r, r, r, r } },
        { "overlong three-byte", "\xE0\x80\xAF", { r, r, r } },
        { "surrogate", "\xED\xA0\x80", { r, r, r } },
        { "above U+10FFFF", "\xF4\x90\x80\x80", { r, r, r, r } },
        { "F5 and up are never leads", "\xF5\x80\xFF", { r, r, r } },
        { "truncated at the end", "ok\xE2\x80", { U'o', U'k', r } },
        { "truncated before ascii", "\xF0\x9F\x98z", { r, U'z' } },
        { "truncated before a lead", "\xE2\xD0\xA8", { r, U'\u0428' } },
        { "lone lead at the end", "\xD0", { r } },
    };
    // Each case decodes on its own, so a failure names the case through the trace.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ui::decodeUtf8(c.bytes), c.expected);
    }
}

TEST(Utf8, EncodingRoundTripsAndReplacesWhatIsNotACharacter)
{
    // These are the boundary code points of each encoded length: 0x7F/0x80, 0x7FF/0x800 and
    // 0xFFFF/0x10000, plus 0 and the highest code point.
    for (const char32_t c :
        { 0x0u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10FFFFu }) {
        std::string bytes;
        ui::appendUtf8(bytes, c);
        EXPECT_EQ(ui::decodeUtf8(bytes), std::u32string(1, c)) << std::hex << unsigned(c);
    }
    // Surrogate halves and values above the highest code point are not characters, so each must
    // append the same three-byte replacement sequence.
    for (const char32_t c : { 0xD800u, 0xDFFFu, 0x110000u }) {
        std::string bytes;
        ui::appendUtf8(bytes, c);
        EXPECT_EQ(bytes, "\xEF\xBF\xBD") << std::hex << unsigned(c);
    }
}
