// The desktop's settings that views follow, as one value.
#pragma once

#include <string>

namespace ui {

/// The system's light or dark appearance setting.
enum class Appearance { Light, Dark };

/// The text scales the desktop may ask for: text from half its size to three times it. Windows
/// offers 1 to 2.25, GNOME 0.5 to 3.
inline constexpr double minimumTextScale = 0.5;
inline constexpr double maximumTextScale = 3.0;
/// `scale` brought into [minimumTextScale, maximumTextScale]; NaN (a value not to be trusted)
/// gives 1.
double clampTextScale(double scale);

/// What the desktop tells every application, as the platform reads it. Each host's source
/// writes the whole value into the window's binding (WindowBinding::setDesktopSettings), which
/// provides it to the tree (desktopSettingsOf): a new setting is a field here, the place each
/// platform reads it, and the views that use it.
struct DesktopSettings {
    Appearance appearance = Appearance::Light;
    /// How much larger than usual the user wants text (1: as designed). Only text scales: its
    /// size, line height and letter spacing; the layout around it keeps its sizes.
    double textScale = 1.0;

    bool operator==(const DesktopSettings&) const = default;
    /// "appearance=light textScale=1", as dumps and stats print it.
    std::string describe() const;
};

} // namespace ui
