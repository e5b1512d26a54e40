// The desktop's settings from the user's registry.
#include "host/win32/desktop_settings.h"

#include <windows.h>

namespace host {
namespace {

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

} // namespace

ui::DesktopSettings readDesktopSettings()
{
    ui::DesktopSettings settings;
    settings.appearance = readAppearance();
    return settings;
}

} // namespace host
