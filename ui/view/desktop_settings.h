// The desktop's settings that views follow, as one value.
#pragma once

#include <string>

namespace ui {

/// The system's light or dark appearance setting.
enum class Appearance { Light, Dark };

/// What the desktop tells every application, as the platform reads it. Each host's source
/// writes the whole value into the window's binding (WindowBinding::setDesktopSettings), which
/// provides it to the tree (desktopSettingsOf): a new setting is a field here, the place each
/// platform reads it, and the views that use it.
struct DesktopSettings {
    Appearance appearance = Appearance::Light;

    bool operator==(const DesktopSettings&) const = default;
    /// "appearance=light", as dumps and stats print it.
    std::string describe() const;
};

} // namespace ui
