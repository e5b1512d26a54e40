// The desktop scale read from Xft.dpi: parsing, precedence, defaults and clamping.
#include "host/x11/display_scale.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayScale, FollowsXftDpiWithinOneToFour)
{
    const struct {
        const char* resources;
        double scale;
    } cases[] = {
        { nullptr, 1.0 },
        { "", 1.0 },
        { "Xcursor.size: 24\n", 1.0 },
        { "Xft.dpi: 96\n", 1.0 },
        { "Xft.dpi:\t144\n", 1.5 },
        { "Xft.dpi: 120", 1.25 },
        { "Xcursor.size: 24\nXft.dpi: 192\nXft.antialias: 1\n", 2.0 },
        { "Xft.dpi: 144.0  \n", 1.5 },
        { "*dpi: 192\n", 2.0 },
        { "Xft.dpi: 384\n", 4.0 },
        // Out of range: clamped.
        { "Xft.dpi: 48\n", 1.0 },
        { "Xft.dpi: 960\n", 4.0 },
        // Not a usable number: the default.
        { "Xft.dpi: abc\n", 1.0 },
        { "Xft.dpi: 144abc\n", 1.0 },
        { "Xft.dpi:\n", 1.0 },
        { "Xft.dpi: -192\n", 1.0 },
        { "Xft.dpi: 0\n", 1.0 },
        { "Xft.dpi: nan\n", 1.0 },
        { "Xft.dpi: inf\n", 1.0 },
        { "Xft.dpi: 1e400\n", 1.0 },
        // A later line wins, as in the resource manager.
        { "Xft.dpi: 96\nXft.dpi: 144\n", 1.5 },
        // Unless an earlier one is more specific: the resource manager's precedence, level by
        // level (each case checked against Xlib's own resource manager).
        { "Xft.dpi: 144\n*dpi: 192\n", 1.5 },
        { "*dpi: 192\nXft*dpi: 144\n", 1.5 },
        { "Xft.dpi: 144\nXft.Dpi: 192\n", 1.5 },
        { "*dpi: 192\n*Dpi: 144\n", 2.0 },
        { "*Xft.dpi: 144\nXft*dpi: 192\n", 2.0 },
        { "?.dpi: 120\n", 1.25 },
        // '?' never stands for the last level.
        { "?.dpi: 120\nXft.?: 192\n", 1.25 },
        { "*?: 144\n", 1.0 },
        // Comments, joined lines, blanks around the colon, and other resources.
        { "! Xft.dpi: 192\n", 1.0 },
        { "Xft.dpi: 1\\\n44\n", 1.5 },
        { "  Xft.dpi :  144\n", 1.5 },
        { "Xft.dpi.extra: 192\nXft: 192\n", 1.0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resources != nullptr ? c.resources : "(null)");
        EXPECT_DOUBLE_EQ(host::scaleFromResources(c.resources), c.scale);
    }
}

} // namespace
