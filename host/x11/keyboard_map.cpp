// Key codes to keysyms by the core protocol's rules, and keysyms to text.
#include "host/x11/keyboard_map.h"

#include "ui/format/utf8.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace host {
namespace {

bool isKeypad(KeySym keySym) { return keySym >= XK_KP_Space && keySym <= XK_KP_Equal; }

bool isPrintable(char32_t codePoint)
{
    return codePoint >= 0x20 && codePoint != 0x7F && !(codePoint >= 0x80 && codePoint < 0xA0);
}

/// Whether Ctrl turns this ASCII character into a control character, as it does for a
/// terminal.
bool becomesControl(char32_t c)
{
    return (c >= '@' && c < 0x7F) || c == ' ' || (c >= '2' && c <= '8') || c == '/';
}

} // namespace

KeyboardMap::KeyboardMap(Display* display)
    : m_display(display)
{
    reload();
}

void KeyboardMap::reload()
{
    XDisplayKeycodes(m_display, &m_minKeyCode, &m_maxKeyCode);
    m_keySyms.clear();
    m_perKeyCode = 0;
    const int count = m_maxKeyCode - m_minKeyCode + 1;
    if (count > 0) {
        KeySym* keySyms = XGetKeyboardMapping(
            m_display, static_cast<KeyCode>(m_minKeyCode), count, &m_perKeyCode);
        if (keySyms != nullptr) {
            m_keySyms.assign(keySyms, keySyms + static_cast<std::size_t>(count) * m_perKeyCode);
            XFree(keySyms);
        }
    }
    // Which modifier is Num Lock, and whether Lock is Shift Lock rather than Caps Lock.
    m_numLockMask = 0;
    m_lockIsShiftLock = false;
    XModifierKeymap* modifiers = XGetModifierMapping(m_display);
    if (modifiers == nullptr)
        return;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < modifiers->max_keypermod; ++k) {
            const KeyCode code = modifiers->modifiermap[modifier * modifiers->max_keypermod + k];
            if (code == 0)
                continue;
            const KeySym base = keySym(code, 0);
            if (base == XK_Num_Lock && modifier > LockMapIndex)
                m_numLockMask |= 1u << modifier;
            if (base == XK_Shift_Lock && modifier == LockMapIndex)
                m_lockIsShiftLock = true;
        }
    }
    XFreeModifiermap(modifiers);
}

KeySym KeyboardMap::keySym(unsigned keyCode, unsigned state) const
{
    if (static_cast<int>(keyCode) < m_minKeyCode || static_cast<int>(keyCode) > m_maxKeyCode
        || m_perKeyCode <= 0)
        return NoSymbol;
    const std::size_t at
        = static_cast<std::size_t>(static_cast<int>(keyCode) - m_minKeyCode) * m_perKeyCode;
    KeySym first = m_keySyms[at];
    KeySym second = m_perKeyCode > 1 ? m_keySyms[at + 1] : NoSymbol;
    // A group of one keysym: the lower and upper case of a letter, or the same keysym twice.
    if (second == NoSymbol) {
        KeySym lower = first;
        KeySym upper = first;
        XConvertCase(first, &lower, &upper);
        first = lower;
        second = upper;
    }
    const bool shift = (state & ShiftMask) != 0;
    const bool lock = (state & LockMask) != 0;
    if ((state & m_numLockMask) != 0 && isKeypad(second))
        return shift || (lock && m_lockIsShiftLock) ? first : second;
    if (!shift && !lock)
        return first;
    if (!shift && lock && !m_lockIsShiftLock) {
        KeySym lower = first;
        KeySym upper = first;
        XConvertCase(first, &lower, &upper);
        return upper;
    }
    if (shift && lock && !m_lockIsShiftLock) {
        KeySym lower = second;
        KeySym upper = second;
        XConvertCase(second, &lower, &upper);
        return upper;
    }
    return second;
}

std::string keyText(KeySym keySym, unsigned state)
{
    char32_t codePoint = 0;
    if ((keySym >= 0x20 && keySym <= 0x7E) || (keySym >= 0xA0 && keySym <= 0xFF))
        codePoint = static_cast<char32_t>(keySym);
    else if (keySym == XK_KP_Space)
        codePoint = U' ';
    else if ((keySym >= XK_KP_Multiply && keySym <= XK_KP_9) || keySym == XK_KP_Equal)
        codePoint = static_cast<char32_t>(keySym & 0x7F);
    else if (keySym >= 0x01000100 && keySym <= 0x0110FFFF)
        codePoint = static_cast<char32_t>(keySym - 0x01000000);
    std::string text;
    if ((state & ControlMask) != 0 && becomesControl(codePoint))
        return text;
    if (isPrintable(codePoint) && !(codePoint >= 0xD800 && codePoint < 0xE000))
        ui::appendUtf8(text, codePoint);
    return text;
}

} // namespace host
