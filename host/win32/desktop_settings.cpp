// The desktop's settings from the user's registry.
#include "host/win32/desktop_settings.h"

#include <algorithm>
#include <windows.h>

namespace host {
namespace {

/// The text sizes Windows offers, in percent.
constexpr DWORD smallestTextPercent = 100;
constexpr DWORD largestTextPercent = 225;

ui::Appearance readAppearance()
{
    DWORD value = 1;
    DWORD size = sizeof value;
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", L"AppsUseLightTheme",
        RRF_RT_REG_DWORD, nullptr, &value, &size);
    // A missing or unreadable setting is the system default, light.
    if (status != ERROR_SUCCESS)
        return ui::Appearance::Light;
    return value == 0 ? ui::Appearance::Dark : ui::Appearance::Light;
}

double readTextScale()
{
    // Any type is read, so that only a whole REG_DWORD is believed: RRF_RT_DWORD would take
    // four bytes of REG_BINARY as well, and a REG_DWORD of another size is no number at all.
    DWORD percent = smallestTextPercent;
    DWORD type = REG_NONE;
    DWORD size = sizeof percent;
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, accessibilityKeyPath, L"TextScaleFactor",
        RRF_RT_ANY | RRF_NOEXPAND, &type, &percent, &size);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof percent)
        return 1.0;
    return static_cast<double>(std::clamp(percent, smallestTextPercent, largestTextPercent))
        / 100.0;
}

} // namespace

ui::DesktopSettings readDesktopSettings()
{
    ui::DesktopSettings settings;
    settings.appearance = readAppearance();
    settings.textScale = readTextScale();
    return settings;
}

} // namespace host
