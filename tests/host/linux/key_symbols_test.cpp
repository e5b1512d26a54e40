// Key symbols, as X11 and xkbcommon both number them, as the view layer's keys.
#include "host/linux/key_symbols.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

using ui::LogicalKey;

TEST(KeySymbols, BecomeTheSameKeysOnEveryHost)
{
    const struct {
        std::uint32_t keySymbol;
        LogicalKey key;
    } cases[] = {
        { XKB_KEY_a, LogicalKey::A },
        { XKB_KEY_A, LogicalKey::A }, // with Shift: the same key
        { XKB_KEY_z, LogicalKey::Z },
        { XKB_KEY_Z, LogicalKey::Z },
        { XKB_KEY_0, LogicalKey::Digit0 },
        { XKB_KEY_9, LogicalKey::Digit9 },
        { XKB_KEY_KP_0, LogicalKey::Digit0 },
        { XKB_KEY_KP_7, LogicalKey::Digit7 },
        { XKB_KEY_KP_9, LogicalKey::Digit9 },
        { XKB_KEY_F1, LogicalKey::F1 },
        { XKB_KEY_F12, LogicalKey::F12 },
        { XKB_KEY_Return, LogicalKey::Enter },
        { XKB_KEY_KP_Enter, LogicalKey::Enter },
        { XKB_KEY_Escape, LogicalKey::Escape },
        { XKB_KEY_Tab, LogicalKey::Tab },
        { XKB_KEY_ISO_Left_Tab, LogicalKey::Tab }, // Shift+Tab
        { XKB_KEY_BackSpace, LogicalKey::Backspace },
        { XKB_KEY_Delete, LogicalKey::Delete },
        { XKB_KEY_KP_Delete, LogicalKey::Delete },
        { XKB_KEY_Insert, LogicalKey::Insert },
        { XKB_KEY_KP_Insert, LogicalKey::Insert },
        { XKB_KEY_space, LogicalKey::Space },
        { XKB_KEY_KP_Space, LogicalKey::Space },
        { XKB_KEY_Home, LogicalKey::Home },
        { XKB_KEY_KP_Home, LogicalKey::Home },
        { XKB_KEY_End, LogicalKey::End },
        { XKB_KEY_KP_End, LogicalKey::End },
        { XKB_KEY_Page_Up, LogicalKey::PageUp },
        { XKB_KEY_KP_Page_Up, LogicalKey::PageUp },
        { XKB_KEY_Page_Down, LogicalKey::PageDown },
        { XKB_KEY_KP_Page_Down, LogicalKey::PageDown },
        { XKB_KEY_Left, LogicalKey::ArrowLeft },
        { XKB_KEY_KP_Left, LogicalKey::ArrowLeft },
        { XKB_KEY_Right, LogicalKey::ArrowRight },
        { XKB_KEY_KP_Right, LogicalKey::ArrowRight },
        { XKB_KEY_Up, LogicalKey::ArrowUp },
        { XKB_KEY_KP_Up, LogicalKey::ArrowUp },
        { XKB_KEY_Down, LogicalKey::ArrowDown },
        { XKB_KEY_KP_Down, LogicalKey::ArrowDown },
        { XKB_KEY_Shift_L, LogicalKey::Shift },
        { XKB_KEY_Shift_R, LogicalKey::Shift },
        { XKB_KEY_Control_L, LogicalKey::Control },
        { XKB_KEY_Control_R, LogicalKey::Control },
        { XKB_KEY_Alt_L, LogicalKey::Alt },
        { XKB_KEY_Alt_R, LogicalKey::Alt },
        { XKB_KEY_ISO_Level3_Shift, LogicalKey::Alt }, // AltGr
        { XKB_KEY_Super_L, LogicalKey::Meta },
        { XKB_KEY_Super_R, LogicalKey::Meta },
        { XKB_KEY_Meta_L, LogicalKey::Meta },
        { XKB_KEY_Meta_R, LogicalKey::Meta },
        { XKB_KEY_Caps_Lock, LogicalKey::CapsLock },
        { XKB_KEY_Menu, LogicalKey::ContextMenu },
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(ui::describeLogicalKey(host::logicalKeyOfSymbol(c.keySymbol)),
            ui::describeLogicalKey(c.key))
            << "key symbol 0x" << std::hex << c.keySymbol;
    }
}

// The ends of each range, and symbols just past them, must not borrow a neighbour's key.
TEST(KeySymbols, SymbolsWithoutAKeyOfTheirOwnAreUnidentified)
{
    const std::uint32_t unidentified[] = {
        XKB_KEY_NoSymbol,
        XKB_KEY_F13, // one past F12
        XKB_KEY_F35,
        XKB_KEY_KP_Multiply, // keypad operators type text but have no key here
        XKB_KEY_KP_Equal,
        XKB_KEY_at, // one before A
        XKB_KEY_bracketleft, // one past Z
        XKB_KEY_grave, // one before a
        XKB_KEY_braceleft, // one past z
        XKB_KEY_slash, // one before 0
        XKB_KEY_colon, // one past 9
        XKB_KEY_Cyrillic_a, // its text says what it types
        XKB_KEY_Num_Lock,
        XKB_KEY_VoidSymbol,
        0x01000041, // U+0041 written as a Unicode symbol: not the A key's own symbol
        0xffffffff,
    };
    for (const std::uint32_t keySymbol : unidentified) {
        EXPECT_EQ(host::logicalKeyOfSymbol(keySymbol), LogicalKey::Unidentified)
            << "key symbol 0x" << std::hex << keySymbol << " became "
            << ui::describeLogicalKey(host::logicalKeyOfSymbol(keySymbol));
    }
}

} // namespace
