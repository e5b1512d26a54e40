// The caption's Latin-1 form (WM_NAME): the view layer's strict UTF-8 rules, with '?' for
// whatever Latin-1 cannot say.
#include "host/x11/window_caption.h"

#include <gtest/gtest.h>

namespace {

TEST(X11Caption, Latin1FormFollowsTheStrictDecoder)
{
    const struct {
        const char* utf8;
        const char* latin1;
    } cases[] = {
        { "New Version Installer", "New Version Installer" },
        { "", "" },
        { "caf\xC3\xA9 \xC3\xBF", "caf\xE9 \xFF" }, // the top of Latin-1 stays
        { "\xC4\x80", "?" }, // U+0100, just beyond it
        { "\xD0\xA8\xD0\xB8\xD0\xBD\xD1\x8D", "????" }, // Cyrillic
        { "\xF0\x9F\x98\x80!", "?!" }, // beyond the BMP: one character, one '?'
        // Overlong forms of '/' and 'A': never the character they spell.
        { "\xC0\xAF", "??" },
        { "\xC1\x81", "??" },
        { "\xE0\x80\xAF", "???" },
        { "\xF0\x80\x80\xAF", "????" },
        // A surrogate, and a value above U+10FFFF.
        { "\xED\xA0\x80", "???" },
        { "\xF4\x90\x80\x80", "????" },
        // A stray continuation byte, a truncated sequence in the middle and at the end: one
        // '?' for each maximal part, and what follows is kept.
        { "a\x80z", "a?z" },
        { "a\xE2\x82z", "a?z" },
        { "a\xE2\x82", "a?" },
        { "\xFF\xFE", "??" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        EXPECT_EQ(host::latin1Caption(c.utf8), c.latin1);
    }
}

} // namespace
