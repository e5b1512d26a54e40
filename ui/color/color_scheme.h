// The light colour scheme: the colour roles of a seed colour.
#pragma once

#include "ui/color/argb.h"

#include <array>
#include <optional>
#include <string_view>

namespace ui {

struct CorePalette;

/// The colour of each role in a scheme, named as the roles are in Material Design 3.
struct ColorScheme {
    Argb primary;
    Argb onPrimary;
    Argb primaryContainer;
    Argb onPrimaryContainer;
    Argb secondary;
    Argb onSecondary;
    Argb secondaryContainer;
    Argb onSecondaryContainer;
    Argb tertiary;
    Argb onTertiary;
    Argb tertiaryContainer;
    Argb onTertiaryContainer;
    Argb error;
    Argb onError;
    Argb errorContainer;
    Argb onErrorContainer;
    Argb background;
    Argb onBackground;
    Argb surface;
    Argb onSurface;
    Argb surfaceVariant;
    Argb onSurfaceVariant;
    Argb outline;
    Argb outlineVariant;
    Argb shadow;
    Argb scrim;
    Argb inverseSurface;
    Argb inverseOnSurface;
    /// Absent in a scheme that does not define it; users fall back to onPrimary then.
    std::optional<Argb> inversePrimary;

    bool operator==(const ColorScheme&) const = default;
};

/// The light scheme of a core palette's tones: primary P40, onPrimary P100, primaryContainer P90,
/// onPrimaryContainer P10, likewise for secondary, tertiary and error; background and surface
/// N99, onBackground and onSurface N10, surfaceVariant NV90, onSurfaceVariant NV30, outline NV50,
/// outlineVariant NV80, shadow and scrim N0, inverseSurface N20, inverseOnSurface N95 and
/// inversePrimary P80.
ColorScheme makeLightScheme(const CorePalette& palettes);

/// The light scheme of makeCorePalette(seed); alpha is ignored.
ColorScheme makeLightScheme(Argb seed);

/// One role of a scheme under its standard name ("onPrimaryContainer").
struct NamedRole {
    std::string_view name;
    std::optional<Argb> color;
};

/// Every role of `scheme` with its name, in the standard's order.
std::array<NamedRole, 29> namedRoles(const ColorScheme& scheme);

} // namespace ui
