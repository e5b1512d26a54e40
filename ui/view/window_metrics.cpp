// Window metrics from a logical size.
#include "ui/view/window_metrics.h"

#include <cassert>
#include <cmath>

namespace ui {

WindowMetrics WindowMetrics::fromLogical(
    double width, double height, double scale, Appearance appearance)
{
    assert(width >= 0 && height >= 0 && "a window size must not be negative");
    assert(scale > 0 && "the scale must be positive");
    return { static_cast<int>(std::lround(width * scale)),
        static_cast<int>(std::lround(height * scale)), scale, appearance };
}

} // namespace ui
