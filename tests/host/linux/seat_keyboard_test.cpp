// The Wayland host's keyboard: key maps as a compositor sends them (a file and a size), good and
// bad, and the keys and text they give.
#include "host/wayland/seat_input.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client-protocol.h>
#include <xkbcommon/xkbcommon.h>

namespace {

using ui::LogicalKey;

// One deleter type with an overload per xkbcommon object, so unique_ptr can hold either a context
// or a key map and unref it on scope exit.
struct XkbUnref {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};

/// The key map text a compositor would send for this layout, from the system's XKB data; empty
/// where that data is missing.
std::string keymapText(const char* layout)
{
    // A context that cannot be made yields empty text, which callers treat as missing XKB data and
    // skip on.
    const std::unique_ptr<xkb_context, XkbUnref> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context)
        return {};
    // Only critical messages are logged, so missing layouts do not clutter the test output.
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    // The evdev rules with a pc105 model and the given layout; the empty variant and options leave
    // the defaults.
    const xkb_rule_names names { "evdev", "pc105", layout, "", "" };
    const std::unique_ptr<xkb_keymap, XkbUnref> keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap)
        return {};
    // xkbcommon returns a malloc'd buffer, so it is copied and then released with free; a null
    // result becomes empty text.
    char* text = xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1);
    std::string copy = text != nullptr ? text : "";
    free(text);
    return copy;
}

/// A sealed memory file holding `bytes`, as compositors send key maps in.
int memoryFile(const std::string& bytes, off_t length = -1)
{
    // Sealing must be allowed at creation for the seals added at the end to take.
    const int fd = memfd_create("keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        ADD_FAILURE() << "memfd_create failed: " << std::strerror(errno);
        return -1;
    }
    // A negative length sizes the file to the bytes; a larger one leaves zeros past them, e.g.
    // memoryFile(sent, 1 << 20) is a 1 MiB file with the text at its start.
    const off_t size = length >= 0 ? length : static_cast<off_t>(bytes.size());
    // An empty string skips the write, so memoryFile("", n) is n zero bytes.
    if (ftruncate(fd, size) != 0
        || (!bytes.empty() && pwrite(fd, bytes.data(), bytes.size(), 0) < 0)) {
        ADD_FAILURE() << "could not fill a memory file: " << std::strerror(errno);
        close(fd);
        return -1;
    }
    // After sealing, the file can be neither resized nor written, which is how compositors hand
    // key maps over; the result of adding the seals is not checked.
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE);
    return fd;
}

// F_GETFD fails with EBADF only on a descriptor that is not open, which is how the tests see that
// the keyboard closed what it was given.
bool isClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

std::uint32_t sizeOf(const std::string& text) { return static_cast<std::uint32_t>(text.size()); }

/// A keyboard given the key map `text` as a compositor would send it: the text and its NUL.
class KeyboardWithLayout {
public:
    // Without XKB data the keyboard is left with no key map and hasData is false, so each test
    // skips before using it.
    explicit KeyboardWithLayout(const char* layout)
        : m_text(keymapText(layout))
    {
        if (m_text.empty())
            return;
        // The sent size counts the NUL, as a compositor's size would.
        const std::string sent = m_text + '\0';
        m_loaded
            = keyboard.takeKeymap(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, memoryFile(sent), sizeOf(sent));
        // The test compiles the same text itself, so that mask can find each modifier's index in
        // the map the keyboard was given.
        m_context.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
        m_keymap.reset(xkb_keymap_new_from_string(m_context.get(), m_text.c_str(),
            XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
    bool hasData() const { return !m_text.empty(); }
    bool loaded() const { return m_loaded; }
    const std::string& text() const { return m_text; }
    /// The mask of a modifier by its name, as the compositor's modifiers event would carry it.
    std::uint32_t mask(const char* modifier) const
    {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(m_keymap.get(), modifier);
        // A modifier at index 2 gives the mask 4; a modifier the map lacks gives 0, which the
        // tests assert against for the ones they need.
        return index == XKB_MOD_INVALID ? 0 : 1u << index;
    }

    // Public so the tests drive the keyboard directly.
    host::SeatKeyboard keyboard;

private:
    std::string m_text;
    bool m_loaded = false;
    std::unique_ptr<xkb_context, XkbUnref> m_context;
    std::unique_ptr<xkb_keymap, XkbUnref> m_keymap;
};

TEST(SeatKeyboard, KeysTypeTheirTextUnderTheModifiersAndControlCharactersTypeNothing)
{
    KeyboardWithLayout us("us");
    if (!us.hasData())
        GTEST_SKIP() << "no XKB data to make a key map from: install xkb-data";
    ASSERT_TRUE(us.loaded());
    const std::uint32_t shift = us.mask(XKB_MOD_NAME_SHIFT);
    const std::uint32_t control = us.mask(XKB_MOD_NAME_CTRL);
    const std::uint32_t capsLock = us.mask(XKB_MOD_NAME_CAPS);
    const std::uint32_t numLock = us.mask(XKB_MOD_NAME_NUM);
    ASSERT_NE(shift, 0u);
    ASSERT_NE(control, 0u);
    ASSERT_NE(numLock, 0u);

    const struct {
        const char* what;
        std::uint32_t depressed;
        std::uint32_t locked;
        std::uint32_t code;
        LogicalKey key;
        std::string text;
    } cases[] = {
        { "a letter", 0, 0, KEY_A, LogicalKey::A, "a" },
        { "with Shift", shift, 0, KEY_A, LogicalKey::A, "A" },
        { "with Caps Lock", 0, capsLock, KEY_A, LogicalKey::A, "A" },
        { "Ctrl+letter", control, 0, KEY_A, LogicalKey::A, "" },
        { "Ctrl+space", control, 0, KEY_SPACE, LogicalKey::Space, "" },
        { "Ctrl+2", control, 0, KEY_2, LogicalKey::Digit2, "" },
        { "a digit", 0, 0, KEY_1, LogicalKey::Digit1, "1" },
        { "space", 0, 0, KEY_SPACE, LogicalKey::Space, " " },
        { "Return", 0, 0, KEY_ENTER, LogicalKey::Enter, "" },
        { "Tab", 0, 0, KEY_TAB, LogicalKey::Tab, "" },
        { "Shift+Tab", shift, 0, KEY_TAB, LogicalKey::Tab, "" },
        { "Escape", 0, 0, KEY_ESC, LogicalKey::Escape, "" },
        { "Backspace", 0, 0, KEY_BACKSPACE, LogicalKey::Backspace, "" },
        { "Delete (DEL)", 0, 0, KEY_DELETE, LogicalKey::Delete, "" },
        { "keypad with Num Lock", 0, numLock, KEY_KP1, LogicalKey::Digit1, "1" },
        { "keypad without", 0, 0, KEY_KP1, LogicalKey::End, "" },
        { "keypad Enter", 0, 0, KEY_KPENTER, LogicalKey::Enter, "" },
        { "left arrow", 0, 0, KEY_LEFT, LogicalKey::ArrowLeft, "" },
        { "Shift alone", shift, 0, KEY_LEFTSHIFT, LogicalKey::Shift, "" },
        { "F5", 0, 0, KEY_F5, LogicalKey::F5, "" },
        { "a code no key has", 0, 0, 600, LogicalKey::Unidentified, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Arguments follow the wl_keyboard modifiers event: depressed, latched, locked, group;
        // each case sets all of them, so no modifier carries over from the previous case.
        us.keyboard.updateModifiers(c.depressed, 0, c.locked, 0);
        const auto down = us.keyboard.key(c.code, true);
        ASSERT_TRUE(down);
        EXPECT_EQ(down->action, ui::KeyAction::Down);
        EXPECT_STREQ(ui::describeLogicalKey(down->key), ui::describeLogicalKey(c.key));
        EXPECT_EQ(down->text, c.text);
        // A release says which key, and types nothing.
        const auto up = us.keyboard.key(c.code, false);
        ASSERT_TRUE(up);
        EXPECT_EQ(up->action, ui::KeyAction::Up);
        EXPECT_EQ(up->key, down->key);
        EXPECT_EQ(up->text, "");
    }
    // Key codes past xkbcommon's last (the evdev code plus 8 would wrap) give nothing.
    EXPECT_FALSE(us.keyboard.key(0xFFFFFFFFu, true));
    // 0xFFFFFFF8 plus 8 is 0x100000000, which wraps to 0 in 32 bits; 0xFFFFFFFF wraps to 7.
    EXPECT_FALSE(us.keyboard.key(0xFFFFFFF8u, true));
}

TEST(SeatKeyboard, LettersOfOtherScriptsAreNoKeyButTypeTheirText)
{
    KeyboardWithLayout russian("ru");
    if (!russian.hasData())
        GTEST_SKIP() << "no XKB data to make a key map from: install xkb-data";
    ASSERT_TRUE(russian.loaded());
    // With no modifiers the key in the A position types a Cyrillic letter, which has no logical
    // key of its own.
    const auto down = russian.keyboard.key(KEY_A, true);
    ASSERT_TRUE(down);
    EXPECT_EQ(down->key, LogicalKey::Unidentified);
    EXPECT_EQ(down->text, "\xD1\x84"); // U+0444
    // Shift stays in effect for the next key, so the same key code now types the capital letter.
    russian.keyboard.updateModifiers(russian.mask(XKB_MOD_NAME_SHIFT), 0, 0, 0);
    EXPECT_EQ(russian.keyboard.key(KEY_A, true)->text, "\xD0\xA4"); // U+0424
}

// Whatever a compositor sends, the file is closed, nothing is printed, and a key map that cannot
// be read leaves the keyboard without one (and without the one it had): its keys give nothing.
TEST(SeatKeyboard, TakesOnlyKeymapsItCanReadAndClosesEveryFile)
{
    const std::string good = keymapText("us");
    if (good.empty())
        GTEST_SKIP() << "no XKB data to make a key map from: install xkb-data";
    const std::string sent = good + '\0';

    // The read end of a pipe is one of the cases; it cannot be mapped like a file, and the
    // keyboard must close it. The write end is closed when the test ends.
    int pipeEnds[2] = { -1, -1 };
    ASSERT_EQ(pipe2(pipeEnds, O_CLOEXEC), 0);
    const std::unique_ptr<int, void (*)(int*)> writeEnd(&pipeEnds[1], [](int* fd) { close(*fd); });

    // Every descriptor is made as the array is built, before the loop, and each must be closed by
    // the one takeKeymap call it is passed to.
    const struct {
        const char* what;
        std::uint32_t format;
        int fd;
        std::uint32_t size;
        bool taken;
    } cases[] = {
        { "the text and its NUL", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, memoryFile(sent), sizeOf(sent),
            true },
        { "the text without a NUL", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, memoryFile(good),
            sizeOf(good), true },
        { "in a larger file", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, memoryFile(sent, 1 << 20),
            sizeOf(sent), true },
        { "no key map", WL_KEYBOARD_KEYMAP_FORMAT_NO_KEYMAP, memoryFile(sent), sizeOf(sent),
            false },
        { "an unknown format", 7, memoryFile(sent), sizeOf(sent), false },
        { "size 0", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, memoryFile(sent), 0, false },
        { "larger than the file", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, memoryFile(sent),
            sizeOf(sent) + 4096, false },
        { "the largest size", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, memoryFile(sent), 0xFFFFFFFFu,
            false },
        { "a huge file of NULs", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
            memoryFile("", off_t { 1 } << 30), 16u << 20, false },
        { "an empty file", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, memoryFile(""), 1, false },
        { "only a NUL", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, memoryFile(std::string(1, '\0')), 1,
            false },
        { "cut in half", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, memoryFile(sent), sizeOf(sent) / 2,
            false },
        { "not a key map", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
            memoryFile(std::string("xkb_keymap { garbage };") + '\0'), 24, false },
        { "binary noise", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
            memoryFile(std::string("\xFF\xFE\x01\x02xkb_keymap {\x80\x81", 18)), 18, false },
        { "a pipe", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, pipeEnds[0], sizeOf(sent), false },
        { "no file", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, -1, sizeOf(sent), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each bad key map follows a good one, which it must replace.
        host::SeatKeyboard keyboard;
        // A good key map first, so a refused one is seen to drop it: hasKeymap must then be false.
        ASSERT_TRUE(
            keyboard.takeKeymap(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, memoryFile(sent), sizeOf(sent)));
        // Both streams are captured across takeKeymap and the key press, so output from either is
        // caught.
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        const bool taken = keyboard.takeKeymap(c.format, c.fd, c.size);
        const auto key = keyboard.key(KEY_A, true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(taken, c.taken);
        // For example, "the text without a NUL" is taken while "cut in half" is not: half the size
        // ends the text partway through.
        EXPECT_EQ(keyboard.hasKeymap(), c.taken);
        // The "no file" case has nothing to close.
        if (c.fd >= 0) {
            EXPECT_TRUE(isClosed(c.fd)) << "the key map's file was left open";
        }
        if (c.taken) {
            ASSERT_TRUE(key);
            EXPECT_EQ(key->key, LogicalKey::A);
            EXPECT_EQ(key->text, "a");
        } else {
            // The message, and the key->key in it, is evaluated only when the expectation fails,
            // that is, when a key was given.
            EXPECT_FALSE(key) << "a key without a key map gave "
                              << ui::describeLogicalKey(key->key);
        }
        // Modifiers without a key map are ignored.
        keyboard.updateModifiers(1, 0, 0, 0);
    }
}

// Shift is held under the first key map; taking the same text again must drop it, so the same key
// types the lower-case letter.
TEST(SeatKeyboard, ANewKeymapStartsWithNoModifiersHeld)
{
    KeyboardWithLayout us("us");
    if (!us.hasData())
        GTEST_SKIP() << "no XKB data to make a key map from: install xkb-data";
    us.keyboard.updateModifiers(us.mask(XKB_MOD_NAME_SHIFT), 0, 0, 0);
    ASSERT_EQ(us.keyboard.key(KEY_A, true)->text, "A");
    const std::string sent = us.text() + '\0';
    ASSERT_TRUE(
        us.keyboard.takeKeymap(WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, memoryFile(sent), sizeOf(sent)));
    EXPECT_EQ(us.keyboard.key(KEY_A, true)->text, "a");
}

} // namespace
