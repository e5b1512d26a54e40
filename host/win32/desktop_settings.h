// The desktop's settings as Windows keeps them for the user.
#pragma once

#include "ui/view/desktop_settings.h"

namespace host {

/// Where Windows keeps the text size (Settings, Accessibility, Text size), under
/// HKEY_CURRENT_USER: the key, its parent and the key's name in it.
inline constexpr const wchar_t* accessibilityKeyPath = L"Software\\Microsoft\\Accessibility";
inline constexpr const wchar_t* accessibilityParentPath = L"Software\\Microsoft";
inline constexpr const wchar_t* accessibilityKeyName = L"Accessibility";

/// The user's settings that the page follows, read from the registry now:
/// - appearance: HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize
///   AppsUseLightTheme, where 0 means dark and 1, a missing value or an unreadable key light.
/// - textScale: HKCU\Software\Microsoft\Accessibility TextScaleFactor, a REG_DWORD in percent
///   that Windows keeps within 100 to 225, ÷ 100. A number outside that range is brought into
///   it; a missing value, one of another type or size, or an unreadable key is 1.
/// Nothing in the registry is trusted: every value gives a setting the page can show.
ui::DesktopSettings readDesktopSettings();

} // namespace host
