// The text X11 key presses produce. Which key a keysym is: tests/host/linux/key_symbols_test.cpp.
// GoogleTest before Xlib, whose None macro it would otherwise meet.
#include <gtest/gtest.h>

#include "host/x11/keyboard_map.h"

#include <X11/keysym.h>

namespace {

// Each case gives host::keyText one keysym and one modifier state and compares the UTF-8 bytes it
// returns; an empty expected string means the press types nothing, including control characters,
// keys that are not characters and NoSymbol.
TEST(X11Keys, PressesTypeTheirCharacterAndControlCharactersTypeNothing)
{
    const struct {
        const char* what;
        // Either an XK_ constant or a raw Unicode keysym, which X11 forms as 0x01000000 plus the
        // code point, so 0x0101F600 stands for U+1F600.
        KeySym keySym;
        // An X modifier mask such as ShiftMask, ControlMask or Mod2Mask, passed to keyText
        // unchanged.
        unsigned state;
        std::string text;
    } cases[] = {
        { "a letter", XK_a, 0, "a" },
        { "with Shift", XK_A, ShiftMask, "A" },
        { "Latin-1", XK_eacute, 0, "\xC3\xA9" },
        { "no-break space", XK_nobreakspace, 0, "\xC2\xA0" },
        { "keypad digit", XK_KP_7, Mod2Mask, "7" },
        { "keypad space", XK_KP_Space, 0, " " },
        { "keypad operator", XK_KP_Multiply, 0, "*" },
        { "Unicode keysym", 0x010004B1, 0, "\xD2\xB1" }, // U+04B1
        { "beyond the BMP", 0x0101F600, 0, "\xF0\x9F\x98\x80" }, // U+1F600
        { "Ctrl+letter", XK_a, ControlMask, "" },
        { "Ctrl+space", XK_space, ControlMask, "" },
        { "Ctrl+2 (NUL)", XK_2, ControlMask, "" },
        { "Ctrl+1 types the digit", XK_1, ControlMask, "1" },
        { "Ctrl+Latin-1 types it", XK_eacute, ControlMask, "\xC3\xA9" },
        { "Return", XK_Return, 0, "" },
        { "Tab", XK_Tab, 0, "" },
        { "Escape", XK_Escape, 0, "" },
        { "BackSpace", XK_BackSpace, 0, "" },
        { "Delete", XK_Delete, 0, "" },
        { "Shift alone", XK_Shift_L, ShiftMask, "" },
        { "F1", XK_F1, 0, "" },
        { "a C1 control as a Unicode keysym", 0x01000085, 0, "" },
        { "a surrogate as a Unicode keysym", 0x0100D800, 0, "" },
        { "no symbol", NoSymbol, 0, "" },
    };
    for (const auto& c : cases) {
        // Labels every failure in this iteration with the case's description, so a failing row can
        // be told apart from the others.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(host::keyText(c.keySym, c.state), c.text);
    }
}

} // namespace
