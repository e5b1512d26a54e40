// Keysyms as the view layer's keys.
#include <gtest/gtest.h> // before Xlib, whose None macro it would otherwise meet

#include "host/x11/keyboard_map.h"

#include <X11/keysym.h>

namespace {

using ui::LogicalKey;

TEST(X11Keys, KeysymsBecomeTheSameKeysOnEveryHost)
{
    const struct {
        KeySym keySym;
        LogicalKey key;
    } cases[] = {
        { XK_a, LogicalKey::A },
        { XK_A, LogicalKey::A }, // with Shift: the same key
        { XK_z, LogicalKey::Z },
        { XK_0, LogicalKey::Digit0 },
        { XK_9, LogicalKey::Digit9 },
        { XK_KP_7, LogicalKey::Digit7 },
        { XK_F1, LogicalKey::F1 },
        { XK_F12, LogicalKey::F12 },
        { XK_Return, LogicalKey::Enter },
        { XK_KP_Enter, LogicalKey::Enter },
        { XK_ISO_Left_Tab, LogicalKey::Tab }, // Shift+Tab
        { XK_BackSpace, LogicalKey::Backspace },
        { XK_KP_Delete, LogicalKey::Delete },
        { XK_Page_Down, LogicalKey::PageDown },
        { XK_KP_Left, LogicalKey::ArrowLeft },
        { XK_Down, LogicalKey::ArrowDown },
        { XK_Shift_R, LogicalKey::Shift },
        { XK_Control_L, LogicalKey::Control },
        { XK_ISO_Level3_Shift, LogicalKey::Alt }, // AltGr
        { XK_Super_L, LogicalKey::Meta },
        { XK_Menu, LogicalKey::ContextMenu },
        { XK_F13, LogicalKey::Unidentified },
        { XK_Cyrillic_a, LogicalKey::Unidentified }, // its text says what it types
        { NoSymbol, LogicalKey::Unidentified },
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(
            ui::describeLogicalKey(host::logicalKeyOf(c.keySym)), ui::describeLogicalKey(c.key))
            << "keysym 0x" << std::hex << c.keySym;
    }
}

} // namespace
