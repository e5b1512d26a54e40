// Key codes to keysyms by the core protocol's rules, and keysyms to text.
#include "host/x11/keyboard_map.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace host {
namespace {

bool isKeypad(KeySym keySym) { return keySym >= XK_KP_Space && keySym <= XK_KP_Equal; }

void appendUtf8(std::string& out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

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
        appendUtf8(text, codePoint);
    return text;
}

ui::LogicalKey logicalKeyOf(KeySym keySym)
{
    using ui::LogicalKey;
    const auto offset = [](KeySym symbol, KeySym first, LogicalKey firstKey) {
        return static_cast<LogicalKey>(
            static_cast<int>(firstKey) + static_cast<int>(symbol - first));
    };
    if (keySym >= XK_a && keySym <= XK_z)
        return offset(keySym, XK_a, LogicalKey::A);
    if (keySym >= XK_A && keySym <= XK_Z)
        return offset(keySym, XK_A, LogicalKey::A);
    if (keySym >= XK_0 && keySym <= XK_9)
        return offset(keySym, XK_0, LogicalKey::Digit0);
    if (keySym >= XK_KP_0 && keySym <= XK_KP_9)
        return offset(keySym, XK_KP_0, LogicalKey::Digit0);
    if (keySym >= XK_F1 && keySym <= XK_F12)
        return offset(keySym, XK_F1, LogicalKey::F1);
    switch (keySym) {
    case XK_Return:
    case XK_KP_Enter:
        return LogicalKey::Enter;
    case XK_Escape:
        return LogicalKey::Escape;
    case XK_Tab:
    case XK_ISO_Left_Tab:
        return LogicalKey::Tab;
    case XK_BackSpace:
        return LogicalKey::Backspace;
    case XK_Delete:
    case XK_KP_Delete:
        return LogicalKey::Delete;
    case XK_Insert:
    case XK_KP_Insert:
        return LogicalKey::Insert;
    case XK_space:
    case XK_KP_Space:
        return LogicalKey::Space;
    case XK_Home:
    case XK_KP_Home:
        return LogicalKey::Home;
    case XK_End:
    case XK_KP_End:
        return LogicalKey::End;
    case XK_Page_Up:
    case XK_KP_Page_Up:
        return LogicalKey::PageUp;
    case XK_Page_Down:
    case XK_KP_Page_Down:
        return LogicalKey::PageDown;
    case XK_Left:
    case XK_KP_Left:
        return LogicalKey::ArrowLeft;
    case XK_Right:
    case XK_KP_Right:
        return LogicalKey::ArrowRight;
    case XK_Up:
    case XK_KP_Up:
        return LogicalKey::ArrowUp;
    case XK_Down:
    case XK_KP_Down:
        return LogicalKey::ArrowDown;
    case XK_Shift_L:
    case XK_Shift_R:
        return LogicalKey::Shift;
    case XK_Control_L:
    case XK_Control_R:
        return LogicalKey::Control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_ISO_Level3_Shift:
        return LogicalKey::Alt;
    case XK_Super_L:
    case XK_Super_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return LogicalKey::Meta;
    case XK_Caps_Lock:
        return LogicalKey::CapsLock;
    case XK_Menu:
        return LogicalKey::ContextMenu;
    default:
        return LogicalKey::Unidentified;
    }
}

} // namespace host
