// The light colour scheme: the colour roles of a seed colour.
#include "ui/color/color_scheme.h"

#include "ui/color/core_palette.h"
#include "ui/color/hct.h"

#include <array>
#include <cstddef>

namespace ui {

namespace {

/// The roles of every palette but error, solved together.
void takeSeedRoles(ColorScheme& scheme, const CorePalette& palettes)
{
    // Writes every role but the four error ones, which lets makeLightScheme(Argb) start from a
    // scheme whose error roles are already set.
    const TonalPalette& p = palettes.primary;
    const TonalPalette& s = palettes.secondary;
    const TonalPalette& t = palettes.tertiary;
    const TonalPalette& n = palettes.neutral;
    const TonalPalette& nv = palettes.neutralVariant;
    // Each palette and tone once: background and surface share N99, for instance.
    const std::array<Hct, 22> requests { {
        p.hctAt(40),
        p.hctAt(100),
        p.hctAt(90),
        p.hctAt(10),
        p.hctAt(80),
        s.hctAt(40),
        s.hctAt(100),
        s.hctAt(90),
        s.hctAt(10),
        t.hctAt(40),
        t.hctAt(100),
        t.hctAt(90),
        t.hctAt(10),
        n.hctAt(99),
        n.hctAt(10),
        n.hctAt(0),
        n.hctAt(20),
        n.hctAt(95),
        nv.hctAt(90),
        nv.hctAt(30),
        nv.hctAt(50),
        nv.hctAt(80),
    } };
    // c[k] is the colour of requests[k]; each assignment below depends on that order, so adding a
    // request means changing the size 22 and the indices after it.
    std::array<Argb, requests.size()> c {};
    solveHcts(requests, c);

    scheme.primary = c[0];
    scheme.onPrimary = c[1];
    scheme.primaryContainer = c[2];
    scheme.onPrimaryContainer = c[3];
    // P80; setting it here is what gives inversePrimary a value in every scheme made in this file.
    scheme.inversePrimary = c[4];
    scheme.secondary = c[5];
    scheme.onSecondary = c[6];
    scheme.secondaryContainer = c[7];
    scheme.onSecondaryContainer = c[8];
    scheme.tertiary = c[9];
    scheme.onTertiary = c[10];
    scheme.tertiaryContainer = c[11];
    scheme.onTertiaryContainer = c[12];
    // One solved colour fills two roles: c[13] (N99) is background and surface, c[14] (N10)
    // onBackground and onSurface, c[15] (N0) shadow and scrim.
    scheme.background = c[13];
    scheme.surface = c[13];
    scheme.onBackground = c[14];
    scheme.onSurface = c[14];
    scheme.shadow = c[15];
    scheme.scrim = c[15];
    scheme.inverseSurface = c[16];
    scheme.inverseOnSurface = c[17];
    scheme.surfaceVariant = c[18];
    scheme.onSurfaceVariant = c[19];
    scheme.outline = c[20];
    scheme.outlineVariant = c[21];
}

// Solves P40, P100, P90 and P10 of the error palette into error, onError, errorContainer and
// onErrorContainer.
void takeErrorRoles(ColorScheme& scheme, const TonalPalette& error)
{
    const std::array<Hct, 4> requests { {
        error.hctAt(40),
        error.hctAt(100),
        error.hctAt(90),
        error.hctAt(10),
    } };
    std::array<Argb, requests.size()> c {};
    solveHcts(requests, c);
    scheme.error = c[0];
    scheme.onError = c[1];
    scheme.errorContainer = c[2];
    scheme.onErrorContainer = c[3];
}

} // namespace

// The two calls write disjoint roles, so their order does not matter; the value-initialised scheme
// has its inversePrimary empty only until takeSeedRoles sets it.
ColorScheme makeLightScheme(const CorePalette& palettes)
{
    ColorScheme scheme {};
    takeSeedRoles(scheme, palettes);
    takeErrorRoles(scheme, palettes.error);
    return scheme;
}

// The lambda runs once, on first call, and C++ makes that initialisation thread-safe. Seed
// 0xFF000000 serves as well as any other, since makeCorePalette builds the error palette as (25,
// 84) whatever the seed.
ColorScheme makeLightScheme(Argb seed)
{
    // The error palette is the same for every seed, so its roles are solved once.
    static const ColorScheme errorRoles = [] {
        ColorScheme scheme {};
        takeErrorRoles(scheme, makeCorePalette(0xFF000000).error);
        return scheme;
    }();
    // The copy carries the error roles; every other role is overwritten by takeSeedRoles below.
    ColorScheme scheme = errorRoles;
    takeSeedRoles(scheme, makeCorePalette(seed));
    return scheme;
}

// One entry for each of the 29 fields; the colour is optional so that inversePrimary can be listed
// as it stands.
std::array<NamedRole, 29> namedRoles(const ColorScheme& s)
{
    return { {
        { "primary", s.primary },
        { "onPrimary", s.onPrimary },
        { "primaryContainer", s.primaryContainer },
        { "onPrimaryContainer", s.onPrimaryContainer },
        { "secondary", s.secondary },
        { "onSecondary", s.onSecondary },
        { "secondaryContainer", s.secondaryContainer },
        { "onSecondaryContainer", s.onSecondaryContainer },
        { "tertiary", s.tertiary },
        { "onTertiary", s.onTertiary },
        { "tertiaryContainer", s.tertiaryContainer },
        { "onTertiaryContainer", s.onTertiaryContainer },
        { "error", s.error },
        { "onError", s.onError },
        { "errorContainer", s.errorContainer },
        { "onErrorContainer", s.onErrorContainer },
        { "background", s.background },
        { "onBackground", s.onBackground },
        { "surface", s.surface },
        { "onSurface", s.onSurface },
        { "surfaceVariant", s.surfaceVariant },
        { "onSurfaceVariant", s.onSurfaceVariant },
        { "outline", s.outline },
        { "outlineVariant", s.outlineVariant },
        { "shadow", s.shadow },
        { "scrim", s.scrim },
        { "inverseSurface", s.inverseSurface },
        { "inverseOnSurface", s.inverseOnSurface },
        { "inversePrimary", s.inversePrimary },
    } };
}

} // namespace ui
