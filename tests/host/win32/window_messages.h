// Driving a window of this process's thread from a test: the messages it has waiting.
#pragma once

#include "host/win32/win32_window.h"

#include <windows.h>

namespace host::test {

/// Where the user's app appearance is kept (AppsUseLightTheme), under HKEY_CURRENT_USER.
inline constexpr wchar_t personalizeKey[]
    = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

/// Handles every message waiting for this thread, then rethrows what the window caught.
inline void handlePendingMessages(host::Win32Window& window)
{
    MSG message {};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    window.rethrowPendingError();
}

} // namespace host::test
