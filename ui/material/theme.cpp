// Theme data and its lookup.
#include "ui/material/theme.h"

#include "ui/color/argb.h"
#include "ui/format/format.h"

#include <cstdio>

namespace ui {

Theme Theme::fromColorScheme(const ColorScheme& scheme)
{
    // Colouring the type scale with the scheme's onSurface keeps text readable on the scheme's
    // surface, and the empty top-bar initialiser takes TopBarDefaults' values (64 high, 16
    // padding, elevation 0).
    return {
        .colorScheme = scheme, .typeScale = TypeScale::material3(scheme.onSurface), .topBar = {}
    };
}

Theme Theme::fromSeed(Argb seed) { return fromColorScheme(makeLightScheme(seed)); }

ThemeProvider::ThemeProvider(Theme providedTheme, ViewRef childView, Key key)
    : InheritedData(std::move(childView), std::move(key))
    , theme(std::move(providedTheme))
{
}

bool ThemeProvider::differsFrom(const InheritedData& old) const
{
    // Uses Theme's defaulted equality, so a change in any scheme colour, type role or top-bar
    // default counts as a difference.
    return !(theme == static_cast<const ThemeProvider&>(old).theme);
}

std::string ThemeProvider::debugFacts() const
{
    return concat("primary=", formatArgb(theme.colorScheme.primary),
        " surface=", formatArgb(theme.colorScheme.surface));
}

const Theme& themeOf(BuildContext& context)
{
    // depend finds the nearest provider above and records the dependency in the same call.
    if (const auto* provider = context.depend<ThemeProvider>())
        return provider->theme;
    // Built once on first use and shared by every later call that finds no provider; returning a
    // reference to it stays valid for the whole program.
    static const Theme baseline = Theme::fromSeed(0xFF6750A4u);
    return baseline;
}

} // namespace ui
