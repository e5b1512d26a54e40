// A Wayland seat's pointer and keyboard, turned into the view layer's input events for one
// surface.
#pragma once

#include "ui/view/input_event.h"

#include <cstdint>
#include <memory>
#include <optional>

struct wl_seat;
struct wl_surface;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace host {

/// Where a seat's input goes. Called from inside the display's dispatch, on the UI thread.
class SeatEvents {
public:
    virtual ~SeatEvents() = default;
    /// Pointer input over the window, in logical pixels (the surface's own coordinates).
    virtual void pointer(const ui::PointerEvent& event) = 0;
    virtual void key(const ui::KeyEvent& event) = 0;
    /// The window gained (true) or lost the keyboard focus.
    virtual void keyboardFocus(bool focused) = 0;
};

/// One seat: follows its capabilities, and hands what its pointer and keyboard do over
/// `surface` to `events`. Owns the seat proxy, which it destroys (or releases, from version 5),
/// with the pointer and keyboard it got from it. Takes the seat's listener: the caller must not
/// have set one. Handles seat versions 1 to 8; wheels give 40 logical pixels a notch where the
/// seat says which were notches (version 5 on), else the compositor's own distance. Keys do
/// not repeat: the compositor's repeat rate is ignored. The destructor calls no `events`.
class SeatInput {
public:
    SeatInput(wl_seat* seat, const wl_surface* surface, SeatEvents& events);
    ~SeatInput();
    SeatInput(const SeatInput&) = delete;
    SeatInput& operator=(const SeatInput&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

/// A keyboard's key map and modifier state, read by xkbcommon from what a compositor sends, and
/// its keys as the view layer's. Prints nothing, whatever it is given.
class SeatKeyboard {
public:
    SeatKeyboard();
    ~SeatKeyboard();
    SeatKeyboard(const SeatKeyboard&) = delete;
    SeatKeyboard& operator=(const SeatKeyboard&) = delete;

    /// Takes the key map in the first `size` bytes of the file `fd` (XKB text, as wl_keyboard's
    /// keymap event sends it) and closes `fd`, whatever happens. A key map in another format,
    /// one the file does not hold (also when it is cut short while being read), or one
    /// xkbcommon cannot read leaves the keyboard without one, and returns false. A new key map
    /// starts with no modifiers held.
    bool takeKeymap(std::uint32_t format, int fd, std::uint32_t size);
    bool hasKeymap() const { return m_state != nullptr; }
    /// The event for the key with this evdev code going down or up: its key symbol's key, and on
    /// a press the text it types (none for control characters). Nothing without a key map.
    std::optional<ui::KeyEvent> key(std::uint32_t evdevCode, bool pressed) const;
    /// The modifiers and layout group as wl_keyboard's modifiers event gives them.
    void updateModifiers(
        std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group);

private:
    struct Unref {
        void operator()(xkb_context* context) const;
        void operator()(xkb_keymap* keymap) const;
        void operator()(xkb_state* state) const;
    };

    std::unique_ptr<xkb_context, Unref> m_context;
    std::unique_ptr<xkb_keymap, Unref> m_keymap;
    std::unique_ptr<xkb_state, Unref> m_state;
};

} // namespace host
