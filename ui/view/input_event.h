// Pointer and key input as hosts hand it to the view layer, in logical pixels.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

enum class PointerAction { Move, Down, Up, Scroll, Leave };

/// Logical pixels one notch of a mouse wheel scrolls, on every host (a host that is told of a
/// part of a notch scrolls that part of it).
inline constexpr double wheelNotchPixels = 40.0;

struct PointerEvent {
    PointerAction action = PointerAction::Move;
    /// Position in logical pixels from the window's top-left.
    double x = 0.0;
    double y = 0.0;
    /// 1 primary, 2 middle, 3 secondary; 0 for moves.
    int button = 0;
    /// Scroll amount in logical pixels (positive: down and right).
    double scrollX = 0.0;
    double scrollY = 0.0;
};

enum class KeyAction { Down, Up };

/// Which key, the same on every host (each maps its own codes). Letters and digits are the
/// key, not the character: the text says what it types.
enum class LogicalKey : std::uint8_t {
    Unidentified,
    // clang-format off
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    // clang-format on
    Enter,
    Escape,
    Tab,
    Backspace,
    Delete,
    Insert,
    Space,
    Home,
    End,
    PageUp,
    PageDown,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Shift,
    Control,
    Alt,
    Meta,
    CapsLock,
    ContextMenu,
};

/// "A", "Digit0", "F1", "Enter", "ArrowLeft", ...; "Unidentified" for keys without a name.
const char* describeLogicalKey(LogicalKey key);

struct KeyEvent {
    KeyAction action = KeyAction::Down;
    LogicalKey key = LogicalKey::Unidentified;
    /// The text the key produces, UTF-8; empty for keys that produce none.
    std::string text;
};

} // namespace ui
