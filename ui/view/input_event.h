// Pointer and key input as hosts hand it to the view layer, in logical pixels.
#pragma once

#include <cstdint>
#include <string>

namespace ui {

enum class PointerAction { Move, Down, Up, Scroll, Leave };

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

struct KeyEvent {
    KeyAction action = KeyAction::Down;
    /// The host's key code (an X11 keysym or a Win32 virtual key); opaque to the view layer.
    std::uint32_t keyCode = 0;
    /// The text the key produces, UTF-8; empty for keys that produce none.
    std::string text;
};

} // namespace ui
