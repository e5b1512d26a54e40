// Virtual keys as the view layer's keys.
#include "host/win32/key_map.h"

#include <gtest/gtest.h>

namespace {

using ui::LogicalKey;

TEST(Win32Keys, VirtualKeysBecomeTheSameKeysOnEveryHost)
{
    const struct {
        WPARAM virtualKey;
        LogicalKey key;
    } cases[] = {
        { 'A', LogicalKey::A },
        { 'Z', LogicalKey::Z },
        { '0', LogicalKey::Digit0 },
        { VK_NUMPAD7, LogicalKey::Digit7 },
        { VK_F1, LogicalKey::F1 },
        { VK_F12, LogicalKey::F12 },
        { VK_RETURN, LogicalKey::Enter },
        { VK_TAB, LogicalKey::Tab },
        { VK_BACK, LogicalKey::Backspace },
        { VK_PRIOR, LogicalKey::PageUp },
        { VK_LEFT, LogicalKey::ArrowLeft },
        { VK_SHIFT, LogicalKey::Shift },
        { VK_RCONTROL, LogicalKey::Control },
        { VK_MENU, LogicalKey::Alt },
        { VK_LWIN, LogicalKey::Meta },
        { VK_APPS, LogicalKey::ContextMenu },
        { VK_F13, LogicalKey::Unidentified },
        { 0x61, LogicalKey::Digit1 }, // VK_NUMPAD1: virtual keys have no lower case
        { 0, LogicalKey::Unidentified },
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(
            ui::describeLogicalKey(host::logicalKeyOf(c.virtualKey)), ui::describeLogicalKey(c.key))
            << "virtual key 0x" << std::hex << c.virtualKey;
    }
}

} // namespace
