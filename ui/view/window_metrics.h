// What a host tells the view layer about its window.
#pragma once

#include <cstdint>

namespace ui {

/// The largest frame a window binding draws (the default is the limit every window has). A
/// bigger window gets a frame of the largest size inside the limit (same width where it can,
/// fewer rows), shown at its top-left: a frame of any size a client may ask for would take
/// gigabytes and seconds to paint.
struct FrameLimit {
    int maxSide = 16384;
    std::int64_t maxPixels = std::int64_t { 1 } << 25;
};

/// The scales a window is drawn at, in physical pixels per logical pixel.
inline constexpr double minimumScale = 1.0;
inline constexpr double maximumScale = 4.0;
/// `scale` brought into [minimumScale, maximumScale]; NaN gives minimumScale.
double clampScale(double scale);

/// The size a window opens at, in logical pixels.
inline constexpr double defaultWindowWidth = 1280.0;
inline constexpr double defaultWindowHeight = 720.0;

/// A window's size in physical pixels and its scale (physical pixels per logical pixel, from 1
/// to 4, fractional ones included). Layout works in logical pixels: physical size ÷ scale.
struct WindowMetrics {
    int physicalWidth = 0;
    int physicalHeight = 0;
    double scale = 1.0;

    double logicalWidth() const { return physicalWidth / scale; }
    double logicalHeight() const { return physicalHeight / scale; }

    /// The metrics of a window of `width` × `height` logical pixels at `scale`: the physical
    /// size is rounded to whole pixels.
    static WindowMetrics fromLogical(double width, double height, double scale);

    bool operator==(const WindowMetrics&) const = default;
};

} // namespace ui
