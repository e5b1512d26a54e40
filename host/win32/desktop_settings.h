// The desktop's settings as Windows keeps them for the user.
#pragma once

#include "ui/view/desktop_settings.h"

namespace host {

/// The user's settings that the page follows, read from the registry now:
/// - appearance: HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize
///   AppsUseLightTheme, where 0 means dark and 1, a missing value or an unreadable key light.
ui::DesktopSettings readDesktopSettings();

} // namespace host
