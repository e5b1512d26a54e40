// Theme data and its lookup: the colour scheme, the type scale and the component defaults.
#pragma once

#include "ui/color/color_scheme.h"
#include "ui/material/type_scale.h"
#include "ui/view/inherited_data.h"

namespace ui {

/// Material Design 3 defaults of the small top bar.
struct TopBarDefaults {
    double height = 64.0;
    double titleStartPadding = 16.0;
    double titleEndPadding = 16.0;
    /// Level 0: no shadow while nothing scrolls under the bar.
    double elevation = 0.0;

    bool operator==(const TopBarDefaults&) const = default;
};

/// Everything components read to look and size themselves.
struct Theme {
    ColorScheme colorScheme;
    /// The type roles, in the scheme's on-surface colour.
    TypeScale typeScale;
    TopBarDefaults topBar;

    /// The theme of a scheme with Material Design 3 typography and component defaults.
    static Theme fromColorScheme(const ColorScheme& scheme);
    /// The theme of the light scheme generated from `seed`.
    static Theme fromSeed(Argb seed);

    /// Text in a page when nothing else is said: bodyMedium in on-surface.
    const TextStyle& defaultTextStyle() const { return typeScale.bodyMedium; }

    bool operator==(const Theme&) const = default;
};

/// Provides a theme to the views below it.
class ThemeProvider : public InheritedData {
public:
    ThemeProvider(Theme providedTheme, ViewRef childView, Key key = {});

    const Theme theme;

    bool differsFrom(const InheritedData& old) const override;
    std::string debugFacts() const override;
};

/// The theme in effect at `context`, and a dependency on it: when it changes, that place
/// builds again. Without a provider above, the light theme of Material Design 3's baseline
/// seed (0xFF6750A4).
const Theme& themeOf(BuildContext& context);

} // namespace ui
