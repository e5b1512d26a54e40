// A seat's pointer and keyboard events for one surface, as the view layer's pointer and key
// events; key maps and modifiers through xkbcommon.
#include "host/wayland/seat_input.h"

#include "host/linux/key_symbols.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <linux/input-event-codes.h>
#include <new>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace host {
namespace {

/// Larger key maps than this are refused unread: real ones are tens of kilobytes.
constexpr std::uint32_t largestKeymap = 16u << 20;

/// Closes a file descriptor when it goes out of scope.
class OwnedFd {
public:
    explicit OwnedFd(int fd)
        : m_fd(fd)
    {
    }
    ~OwnedFd()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

/// The first `size` bytes of the file, copied into memory of our own; nullopt when the file
/// holds fewer by the time they are read, cannot be read, or no memory can be had. A mapping of
/// the file would not do: the compositor can cut the file short at any moment, and a read of a
/// mapped page past the new end kills the program (SIGBUS). pread leaves the file's offset,
/// which the compositor shares, where it was.
std::optional<std::vector<char>> readFilePrefix(int fd, std::size_t size)
{
    std::vector<char> bytes;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        // Inside libwayland's dispatch nothing may throw: a key map there is no memory for is
        // one that cannot be read.
        return std::nullopt;
    }
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

void ignoreLog(xkb_context*, xkb_log_level, const char*, va_list) { }

/// Whether the text holds a C0 or C1 control character or DEL, as Ctrl+letter, Return, Tab,
/// Escape and Backspace type: none of them is text to insert.
bool hasControlCharacter(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        // U+0080 to U+009F are 0xC2 0x80 to 0xC2 0x9F in UTF-8.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return true;
    }
    return false;
}

/// The view layer's button number for an evdev button code, as X11 numbers them (1, 2, 3 and
/// the side buttons 8 and 9); 0 for buttons the view layer has no number for.
int buttonNumber(std::uint32_t code)
{
    switch (code) {
    case BTN_LEFT:
        return 1;
    case BTN_MIDDLE:
        return 2;
    case BTN_RIGHT:
        return 3;
    case BTN_SIDE:
        return 8;
    case BTN_EXTRA:
        return 9;
    default:
        return 0;
    }
}

} // namespace

void SeatKeyboard::Unref::operator()(xkb_context* context) const { xkb_context_unref(context); }
void SeatKeyboard::Unref::operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
void SeatKeyboard::Unref::operator()(xkb_state* state) const { xkb_state_unref(state); }

SeatKeyboard::SeatKeyboard() = default;
SeatKeyboard::~SeatKeyboard() = default;

bool SeatKeyboard::takeKeymap(std::uint32_t format, int fd, std::uint32_t size)
{
    const OwnedFd file(fd);
    m_state.reset();
    m_keymap.reset();
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || fd < 0 || size == 0 || size > largestKeymap)
        return false;
    // A file that holds less than the size sent is refused before any memory is taken for it.
    struct stat status { };
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_size < static_cast<off_t>(size))
        return false;
    const auto text = readFilePrefix(file.get(), size);
    if (!text)
        return false;
    if (!m_context) {
        // Key maps from a compositor are complete: no include path, nor names from the
        // environment, is needed; and xkbcommon's complaints about a bad one are not printed.
        m_context.reset(xkb_context_new(static_cast<xkb_context_flags>(
            XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)));
        if (!m_context)
            return false;
        xkb_context_set_log_fn(m_context.get(), ignoreLog);
    }
    // The text ends with a NUL within `size` bytes; one that does not is read up to `size`,
    // never past it.
    const std::size_t length = strnlen(text->data(), size);
    std::unique_ptr<xkb_keymap, Unref> keymap(xkb_keymap_new_from_buffer(m_context.get(),
        text->data(), length, XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return false;
    std::unique_ptr<xkb_state, Unref> state(xkb_state_new(keymap.get()));
    if (!state)
        return false;
    m_keymap = std::move(keymap);
    m_state = std::move(state);
    return true;
}

std::optional<ui::KeyEvent> SeatKeyboard::key(std::uint32_t evdevCode, bool pressed) const
{
    // xkbcommon's key codes are evdev's plus 8, as X11's are.
    if (!m_state || evdevCode > XKB_KEYCODE_MAX - 8)
        return std::nullopt;
    const xkb_keycode_t code = evdevCode + 8;
    ui::KeyEvent event;
    event.action = pressed ? ui::KeyAction::Down : ui::KeyAction::Up;
    event.key = logicalKeyOfSymbol(xkb_state_key_get_one_sym(m_state.get(), code));
    // The text comes with the press; a release produces none.
    if (!pressed)
        return event;
    const int length = xkb_state_key_get_utf8(m_state.get(), code, nullptr, 0);
    if (length <= 0)
        return event;
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    xkb_state_key_get_utf8(m_state.get(), code, text.data(), text.size());
    text.resize(static_cast<std::size_t>(length));
    if (!hasControlCharacter(text))
        event.text = std::move(text);
    return event;
}

void SeatKeyboard::updateModifiers(
    std::uint32_t depressed, std::uint32_t latched, std::uint32_t locked, std::uint32_t group)
{
    if (m_state)
        xkb_state_update_mask(m_state.get(), depressed, latched, locked, 0, 0, group);
}

struct SeatInput::Impl {
    Impl(wl_seat* theSeat, const wl_surface* theSurface, SeatEvents& theEvents)
        : seat(theSeat)
        , version(wl_seat_get_version(theSeat))
        , surface(theSurface)
        , events(theEvents)
    {
    }

    void capabilities(std::uint32_t capabilities);
    void releasePointer();
    void releaseKeyboard();
    void dispatchPointer(ui::PointerAction action, int button = 0);
    void pointerLeft();
    void flushScroll();
    /// A wheel's notches on `axis` (discrete ones, or 120ths of one) over the window.
    void addNotches(std::uint32_t axis, double notches);
    void keyboardLeft();

    wl_seat* seat;
    std::uint32_t version;
    const wl_surface* surface;
    SeatEvents& events;

    wl_pointer* pointer = nullptr;
    bool pointerInside = false;
    double pointerX = 0.0;
    double pointerY = 0.0;
    // From version 5 a frame ends each group of pointer events: a wheel's axis and its notches
    // come apart, and are added up until then.
    struct Scroll {
        double pixels = 0.0;
        double notches = 0.0;
        bool hasNotches = false;
    };
    Scroll scrollX;
    Scroll scrollY;

    wl_keyboard* keyboard = nullptr;
    bool keyboardInside = false;
    SeatKeyboard keys;
};

namespace {

using Impl = SeatInput::Impl;

Impl& implOf(void* data) { return *static_cast<Impl*>(data); }

const wl_pointer_listener pointerListener = {
    .enter =
        [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x,
            wl_fixed_t y) {
            Impl& impl = implOf(data);
            // An enter elsewhere without a leave first still means the pointer left us.
            if (surface == nullptr || surface != impl.surface) {
                impl.pointerLeft();
                return;
            }
            impl.pointerInside = true;
            impl.pointerX = wl_fixed_to_double(x);
            impl.pointerY = wl_fixed_to_double(y);
            impl.dispatchPointer(ui::PointerAction::Move);
        },
    .leave =
        [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
            Impl& impl = implOf(data);
            // A null surface is one destroyed meanwhile: ours, if the pointer was over it.
            if (surface == nullptr || surface == impl.surface)
                impl.pointerLeft();
        },
    .motion =
        [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
            Impl& impl = implOf(data);
            if (!impl.pointerInside)
                return;
            impl.pointerX = wl_fixed_to_double(x);
            impl.pointerY = wl_fixed_to_double(y);
            impl.dispatchPointer(ui::PointerAction::Move);
        },
    .button =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
            std::uint32_t state) {
            Impl& impl = implOf(data);
            const int number = buttonNumber(button);
            if (!impl.pointerInside || number == 0)
                return;
            if (state == WL_POINTER_BUTTON_STATE_PRESSED)
                impl.dispatchPointer(ui::PointerAction::Down, number);
            else if (state == WL_POINTER_BUTTON_STATE_RELEASED)
                impl.dispatchPointer(ui::PointerAction::Up, number);
        },
    .axis =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
            Impl& impl = implOf(data);
            if (!impl.pointerInside)
                return;
            // Surface pixels already, which are logical pixels.
            if (axis == WL_POINTER_AXIS_VERTICAL_SCROLL)
                impl.scrollY.pixels += wl_fixed_to_double(value);
            else if (axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL)
                impl.scrollX.pixels += wl_fixed_to_double(value);
            if (impl.version < WL_POINTER_FRAME_SINCE_VERSION)
                impl.flushScroll();
        },
    .frame = [](void* data, wl_pointer*) { implOf(data).flushScroll(); },
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void* data, wl_pointer*, std::uint32_t axis,
                         std::int32_t discrete) { implOf(data).addNotches(axis, discrete); },
    // Version 8's notches, in 120ths (a high-resolution wheel sends parts of one).
    .axis_value120
    = [](void* data, wl_pointer*, std::uint32_t axis,
          std::int32_t value120) { implOf(data).addNotches(axis, value120 / 120.0); },
};

const wl_keyboard_listener keyboardListener = {
    .keymap =
        [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
            // A bad key map leaves the keyboard without one: its keys are dropped until a good
            // one comes.
            implOf(data).keys.takeKeymap(format, fd, size);
        },
    .enter =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
            Impl& impl = implOf(data);
            if (surface == nullptr || surface != impl.surface) {
                impl.keyboardLeft();
                return;
            }
            // The keys already down are not pressed again here: their releases come as ups
            // the view layer may ignore.
            if (impl.keyboardInside)
                return;
            impl.keyboardInside = true;
            impl.events.keyboardFocus(true);
        },
    .leave =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
            Impl& impl = implOf(data);
            if (surface == nullptr || surface == impl.surface)
                impl.keyboardLeft();
        },
    .key =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
            std::uint32_t state) {
            Impl& impl = implOf(data);
            if (!impl.keyboardInside)
                return;
            if (state != WL_KEYBOARD_KEY_STATE_PRESSED && state != WL_KEYBOARD_KEY_STATE_RELEASED)
                return;
            if (const auto event = impl.keys.key(key, state == WL_KEYBOARD_KEY_STATE_PRESSED))
                impl.events.key(*event);
        },
    .modifiers =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
            std::uint32_t locked, std::uint32_t group) {
            implOf(data).keys.updateModifiers(depressed, latched, locked, group);
        },
    // FIXME: keys do not repeat; the rate and delay the compositor asks for are ignored.
    .repeat_info = [](void*, wl_keyboard*, std::int32_t, std::int32_t) {},
};

const wl_seat_listener seatListener = {
    .capabilities = [](void* data, wl_seat*,
                        std::uint32_t capabilities) { implOf(data).capabilities(capabilities); },
    .name = [](void*, wl_seat*, const char*) {},
};

} // namespace

void SeatInput::Impl::capabilities(std::uint32_t capabilities)
{
    const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (hasPointer && pointer == nullptr) {
        pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(pointer, &pointerListener, this);
    } else if (!hasPointer && pointer != nullptr) {
        pointerLeft();
        releasePointer();
    }
    if (hasKeyboard && keyboard == nullptr) {
        keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keyboard, &keyboardListener, this);
    } else if (!hasKeyboard && keyboard != nullptr) {
        keyboardLeft();
        releaseKeyboard();
    }
}

void SeatInput::Impl::releasePointer()
{
    if (pointer == nullptr)
        return;
    if (version >= WL_POINTER_RELEASE_SINCE_VERSION)
        wl_pointer_release(pointer);
    else
        wl_pointer_destroy(pointer);
    pointer = nullptr;
    pointerInside = false;
    scrollX = {};
    scrollY = {};
}

void SeatInput::Impl::releaseKeyboard()
{
    if (keyboard == nullptr)
        return;
    if (version >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
        wl_keyboard_release(keyboard);
    else
        wl_keyboard_destroy(keyboard);
    keyboard = nullptr;
    keyboardInside = false;
}

void SeatInput::Impl::dispatchPointer(ui::PointerAction action, int button)
{
    ui::PointerEvent event;
    event.action = action;
    event.x = pointerX;
    event.y = pointerY;
    event.button = button;
    events.pointer(event);
}

void SeatInput::Impl::pointerLeft()
{
    if (!pointerInside)
        return;
    // A scroll not yet ended by its frame happened over the window.
    flushScroll();
    pointerInside = false;
    dispatchPointer(ui::PointerAction::Leave);
}

void SeatInput::Impl::addNotches(std::uint32_t axis, double notches)
{
    if (!pointerInside)
        return;
    Scroll* scroll = axis == WL_POINTER_AXIS_VERTICAL_SCROLL ? &scrollY
        : axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL          ? &scrollX
                                                             : nullptr;
    if (scroll == nullptr)
        return;
    scroll->notches += notches;
    scroll->hasNotches = true;
}

void SeatInput::Impl::flushScroll()
{
    const auto amount = [](const Scroll& scroll) {
        return scroll.hasNotches ? scroll.notches * ui::wheelNotchPixels : scroll.pixels;
    };
    ui::PointerEvent event;
    event.action = ui::PointerAction::Scroll;
    event.x = pointerX;
    event.y = pointerY;
    event.scrollX = amount(scrollX);
    event.scrollY = amount(scrollY);
    scrollX = {};
    scrollY = {};
    if (pointerInside && (event.scrollX != 0.0 || event.scrollY != 0.0))
        events.pointer(event);
}

void SeatInput::Impl::keyboardLeft()
{
    if (!keyboardInside)
        return;
    keyboardInside = false;
    events.keyboardFocus(false);
}

SeatInput::SeatInput(wl_seat* seat, const wl_surface* surface, SeatEvents& events)
    : m_impl(std::make_unique<Impl>(seat, surface, events))
{
    wl_seat_add_listener(seat, &seatListener, m_impl.get());
}

SeatInput::~SeatInput()
{
    m_impl->releasePointer();
    m_impl->releaseKeyboard();
    if (m_impl->version >= WL_SEAT_RELEASE_SINCE_VERSION)
        wl_seat_release(m_impl->seat);
    else
        wl_seat_destroy(m_impl->seat);
}

} // namespace host
