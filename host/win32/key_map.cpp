// Windows' virtual keys as the view layer's keys.
#include "host/win32/key_map.h"

namespace host {

// Any virtual key not matched below is LogicalKey::Unidentified.
ui::LogicalKey logicalKeyOf(WPARAM virtualKey)
{
    using ui::LogicalKey;
    // Adds the key's distance from the start of its range to `firstKey`, so it relies on
    // LogicalKey's values being consecutive in that range: 'C' is 2 past 'A', giving LogicalKey::A
    // + 2.
    const auto offset = [](WPARAM key, WPARAM first, LogicalKey firstKey) {
        return static_cast<LogicalKey>(static_cast<int>(firstKey) + static_cast<int>(key - first));
    };
    // Letters and digits are their ASCII capitals and digits.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        return offset(virtualKey, 'A', LogicalKey::A);
    if (virtualKey >= '0' && virtualKey <= '9')
        return offset(virtualKey, '0', LogicalKey::Digit0);
    // Keypad digits give the same keys as the top row: VK_NUMPAD7 is 7 past VK_NUMPAD0, so Digit7.
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD9)
        return offset(virtualKey, VK_NUMPAD0, LogicalKey::Digit0);
    // F1 to F12 only; F13 and later keys are Unidentified.
    if (virtualKey >= VK_F1 && virtualKey <= VK_F12)
        return offset(virtualKey, VK_F1, LogicalKey::F1);
    switch (virtualKey) {
    case VK_RETURN:
        return LogicalKey::Enter;
    case VK_ESCAPE:
        return LogicalKey::Escape;
    case VK_TAB:
        return LogicalKey::Tab;
    case VK_BACK:
        return LogicalKey::Backspace;
    case VK_DELETE:
        return LogicalKey::Delete;
    case VK_INSERT:
        return LogicalKey::Insert;
    case VK_SPACE:
        return LogicalKey::Space;
    case VK_HOME:
        return LogicalKey::Home;
    case VK_END:
        return LogicalKey::End;
    case VK_PRIOR:
        return LogicalKey::PageUp;
    case VK_NEXT:
        return LogicalKey::PageDown;
    case VK_LEFT:
        return LogicalKey::ArrowLeft;
    case VK_RIGHT:
        return LogicalKey::ArrowRight;
    case VK_UP:
        return LogicalKey::ArrowUp;
    case VK_DOWN:
        return LogicalKey::ArrowDown;
    // The generic and left or right codes fold into one key, so which side was pressed is lost.
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT:
        return LogicalKey::Shift;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL:
        return LogicalKey::Control;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU:
        return LogicalKey::Alt;
    case VK_LWIN:
    case VK_RWIN:
        return LogicalKey::Meta;
    case VK_CAPITAL:
        return LogicalKey::CapsLock;
    case VK_APPS:
        return LogicalKey::ContextMenu;
    default:
        return LogicalKey::Unidentified;
    }
}

} // namespace host
