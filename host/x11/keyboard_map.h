// The keyboard's keysyms by key code, and the text a key press produces.
#pragma once

#include <X11/Xlib.h>
#include <string>
#include <vector>

namespace host {

/// The server's core keyboard mapping, read once and again on MappingNotify, and the keysym a
/// key stands for under the modifiers of an event, by the core protocol's rules (first group;
/// Shift, Lock and Num Lock). It replaces XLookupString, which loads the X locale database
/// from disk on first use.
class KeyboardMap {
public:
    explicit KeyboardMap(Display* display);

    /// Reads the mapping again (after a MappingNotify).
    void reload();
    /// The keysym of `keyCode` with the modifiers in `state`; NoSymbol for an unmapped key.
    KeySym keySym(unsigned keyCode, unsigned state) const;

private:
    Display* m_display;
    int m_minKeyCode = 0;
    int m_maxKeyCode = 0;
    int m_perKeyCode = 0;
    std::vector<KeySym> m_keySyms;
    unsigned m_numLockMask = 0;
    bool m_lockIsShiftLock = false;
};

/// The text a key press with this keysym and these modifiers produces, UTF-8: the Latin-1
/// character of a Latin-1 keysym, the character of a keypad key, or the code point of a
/// keysym of the form 0x01000000 + code point. Control characters (Ctrl+letter, Return, Tab)
/// give none.
std::string keyText(KeySym keySym, unsigned state);

} // namespace host
