// Window metrics from a logical size.
#include "ui/view/window_metrics.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>

namespace ui {

double clampScale(double scale)
{
    if (!(scale >= minimumScale)) {
        return minimumScale;
    }
    return std::min(scale, maximumScale);
}

WindowMetrics WindowMetrics::fromLogical(double width, double height, double scale)
{
    assert(width >= 0 && height >= 0 && "a window size must not be negative");
    assert(scale > 0 && "the scale must be positive");
    // Clamped before rounding: a size beyond int (or NaN) must not reach the conversion.
    const auto physical = [scale](double logical) {
        const double value = logical * scale;
        if (!(value > 0)) {
            return 0;
        }
        return static_cast<int>(std::lround(std::min(value, double { INT_MAX })));
    };
    return { physical(width), physical(height), scale };
}

} // namespace ui
