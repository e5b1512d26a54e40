// Key symbols to the view layer's keys. The numbers are the X protocol's keysyms, which
// xkbcommon keeps; written here by name so that no display server's headers are needed.
#include "host/linux/key_symbols.h"

namespace host {
namespace {

namespace symbol {
// Only the two ends of each contiguous run (digits, letters, keypad digits, F1 to F12) are named,
// because the lookup maps a whole run by its distance from the first symbol; for example f12 minus
// f1 is 0xffc9 - 0xffbe = 11.
constexpr std::uint32_t space = 0x0020;
constexpr std::uint32_t digit0 = 0x0030;
constexpr std::uint32_t digit9 = 0x0039;
constexpr std::uint32_t upperA = 0x0041;
constexpr std::uint32_t upperZ = 0x005a;
constexpr std::uint32_t lowerA = 0x0061;
constexpr std::uint32_t lowerZ = 0x007a;
constexpr std::uint32_t isoLevel3Shift = 0xfe03;
constexpr std::uint32_t isoLeftTab = 0xfe20;
constexpr std::uint32_t backSpace = 0xff08;
constexpr std::uint32_t tab = 0xff09;
constexpr std::uint32_t returnKey = 0xff0d;
constexpr std::uint32_t escape = 0xff1b;
constexpr std::uint32_t home = 0xff50;
constexpr std::uint32_t left = 0xff51;
constexpr std::uint32_t up = 0xff52;
constexpr std::uint32_t right = 0xff53;
constexpr std::uint32_t down = 0xff54;
constexpr std::uint32_t pageUp = 0xff55;
constexpr std::uint32_t pageDown = 0xff56;
constexpr std::uint32_t end = 0xff57;
constexpr std::uint32_t insert = 0xff63;
constexpr std::uint32_t menu = 0xff67;
constexpr std::uint32_t keypadSpace = 0xff80;
constexpr std::uint32_t keypadEnter = 0xff8d;
constexpr std::uint32_t keypadHome = 0xff95;
constexpr std::uint32_t keypadLeft = 0xff96;
constexpr std::uint32_t keypadUp = 0xff97;
constexpr std::uint32_t keypadRight = 0xff98;
constexpr std::uint32_t keypadDown = 0xff99;
constexpr std::uint32_t keypadPageUp = 0xff9a;
constexpr std::uint32_t keypadPageDown = 0xff9b;
constexpr std::uint32_t keypadEnd = 0xff9c;
constexpr std::uint32_t keypadInsert = 0xff9e;
constexpr std::uint32_t keypadDelete = 0xff9f;
constexpr std::uint32_t keypad0 = 0xffb0;
constexpr std::uint32_t keypad9 = 0xffb9;
constexpr std::uint32_t f1 = 0xffbe;
constexpr std::uint32_t f12 = 0xffc9;
constexpr std::uint32_t shiftLeft = 0xffe1;
constexpr std::uint32_t shiftRight = 0xffe2;
constexpr std::uint32_t controlLeft = 0xffe3;
constexpr std::uint32_t controlRight = 0xffe4;
constexpr std::uint32_t capsLock = 0xffe5;
constexpr std::uint32_t metaLeft = 0xffe7;
constexpr std::uint32_t metaRight = 0xffe8;
constexpr std::uint32_t altLeft = 0xffe9;
constexpr std::uint32_t altRight = 0xffea;
constexpr std::uint32_t superLeft = 0xffeb;
constexpr std::uint32_t superRight = 0xffec;
constexpr std::uint32_t deleteKey = 0xffff;
} // namespace symbol

// Maps a symbol inside a run to the key at the same distance from firstKey, so it gives the right
// key only where the LogicalKey values for that run are consecutive and in the same order as the
// symbols.
ui::LogicalKey offset(std::uint32_t keySymbol, std::uint32_t first, ui::LogicalKey firstKey)
{
    // The subtraction is unsigned; every caller has already checked that keySymbol is at least
    // first, so it never wraps around.
    return static_cast<ui::LogicalKey>(static_cast<std::uint32_t>(firstKey) + (keySymbol - first));
}

} // namespace

// The ranged runs are tested first, then single symbols go through the switch; every symbol lands
// on exactly one key, and anything not listed is Unidentified.
ui::LogicalKey logicalKeyOfSymbol(std::uint32_t keySymbol)
{
    using ui::LogicalKey;
    // Both cases map onto the same run of keys starting at A: 'c' (0x63) gives A + 2, and 'Q'
    // (0x51 - 0x41 = 16) gives A + 16.
    if (keySymbol >= symbol::lowerA && keySymbol <= symbol::lowerZ)
        return offset(keySymbol, symbol::lowerA, LogicalKey::A);
    if (keySymbol >= symbol::upperA && keySymbol <= symbol::upperZ)
        return offset(keySymbol, symbol::upperA, LogicalKey::A);
    if (keySymbol >= symbol::digit0 && keySymbol <= symbol::digit9)
        return offset(keySymbol, symbol::digit0, LogicalKey::Digit0);
    // Keypad digits share the top row's keys: keypad 7 (0xffb7 - 0xffb0 = 7) gives Digit0 + 7.
    if (keySymbol >= symbol::keypad0 && keySymbol <= symbol::keypad9)
        return offset(keySymbol, symbol::keypad0, LogicalKey::Digit0);
    // A symbol just past f12 fails this test, matches no case in the switch, and so comes back as
    // Unidentified.
    if (keySymbol >= symbol::f1 && keySymbol <= symbol::f12)
        return offset(keySymbol, symbol::f1, LogicalKey::F1);
    // The remaining keys form no contiguous run; where there is one, the main-block symbol and its
    // keypad twin map to the same key.
    switch (keySymbol) {
    case symbol::returnKey:
    case symbol::keypadEnter:
        return LogicalKey::Enter;
    case symbol::escape:
        return LogicalKey::Escape;
    case symbol::tab:
    // isoLeftTab is what Shift+Tab commonly produces, so it is still Tab, and the Shift state
    // alone carries the direction.
    case symbol::isoLeftTab:
        return LogicalKey::Tab;
    case symbol::backSpace:
        return LogicalKey::Backspace;
    case symbol::deleteKey:
    case symbol::keypadDelete:
        return LogicalKey::Delete;
    case symbol::insert:
    case symbol::keypadInsert:
        return LogicalKey::Insert;
    case symbol::space:
    case symbol::keypadSpace:
        return LogicalKey::Space;
    case symbol::home:
    case symbol::keypadHome:
        return LogicalKey::Home;
    case symbol::end:
    case symbol::keypadEnd:
        return LogicalKey::End;
    case symbol::pageUp:
    case symbol::keypadPageUp:
        return LogicalKey::PageUp;
    case symbol::pageDown:
    case symbol::keypadPageDown:
        return LogicalKey::PageDown;
    case symbol::left:
    case symbol::keypadLeft:
        return LogicalKey::ArrowLeft;
    case symbol::right:
    case symbol::keypadRight:
        return LogicalKey::ArrowRight;
    case symbol::up:
    case symbol::keypadUp:
        return LogicalKey::ArrowUp;
    case symbol::down:
    case symbol::keypadDown:
        return LogicalKey::ArrowDown;
    case symbol::shiftLeft:
    case symbol::shiftRight:
        return LogicalKey::Shift;
    case symbol::controlLeft:
    case symbol::controlRight:
        return LogicalKey::Control;
    case symbol::altLeft:
    case symbol::altRight:
    // isoLevel3Shift is the AltGr symbol; it is folded into Alt together with both Alt keys.
    case symbol::isoLevel3Shift:
        return LogicalKey::Alt;
    case symbol::superLeft:
    case symbol::superRight:
    // Super and Meta, on either side, are all treated as one Meta key.
    case symbol::metaLeft:
    case symbol::metaRight:
        return LogicalKey::Meta;
    case symbol::capsLock:
        return LogicalKey::CapsLock;
    case symbol::menu:
        return LogicalKey::ContextMenu;
    // Any other symbol, including 0 and F13 onwards, is Unidentified.
    default:
        return LogicalKey::Unidentified;
    }
}

} // namespace host
