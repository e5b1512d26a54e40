// The application frame: title, themes and home page of a Material Design 3 application.
#pragma once

#include "ui/material/theme.h"
#include "ui/view/desktop_settings.h"
#include "ui/view/view.h"

#include <optional>
#include <string>
#include <vector>

namespace ui {

/// How an application frame is set up. Only `title`, `theme` and `home` are needed.
struct ApplicationFrameSettings {
    /// A short name for the application; the window caption shows it.
    std::string title;
    /// The theme used in the light appearance, and whenever no other theme fits.
    Theme theme;
    /// Used when the system appearance is dark; absent: `theme` then.
    std::optional<Theme> darkTheme;
    /// Used when the system asks for high contrast (light and dark); absent: the theme above.
    std::optional<Theme> highContrastTheme;
    std::optional<Theme> highContrastDarkTheme;
    /// The page shown first, and here the only one.
    ViewRef home;
    /// Locales as BCP 47 tags; English (United States) unless told otherwise.
    std::vector<std::string> supportedLocales { "en-US" };
};

/// The root of a Material Design 3 application: picks the theme for the system appearance,
/// provides it and the default text style (bodyMedium in on-surface) to the home page, and
/// hands the title to the host for the window caption.
class ApplicationFrame : public StatelessView {
public:
    explicit ApplicationFrame(ApplicationFrameSettings frameSettings, Key key = {});

    const ApplicationFrameSettings settings;

    /// The theme for `appearance`: the dark theme when it is dark and one is given, else the
    /// light theme.
    const Theme& themeFor(Appearance appearance) const;

    ViewRef build(BuildContext& context) const override;
    std::string debugFacts() const override;
};

} // namespace ui
