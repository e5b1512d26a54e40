// The scale rules of a Wayland surface.
#include "host/wayland/surface_scale.h"

#include "ui/view/window_metrics.h"

#include <algorithm>

namespace host {

BufferScale chooseBufferScale(std::optional<int> preferred120ths, std::span<const int> outputScales)
{
    if (preferred120ths) {
        // The view layer draws at 1 to 4: a compositor's 0 or 100000 becomes one of those.
        return { ui::clampScale(*preferred120ths / 120.0), 1, true };
    }
    int largest = 1;
    for (const int scale : outputScales)
        largest = std::max(largest, scale);
    const int clamped = static_cast<int>(ui::clampScale(largest));
    return { static_cast<double>(clamped), clamped, false };
}

int declaredBufferScale(const BufferScale& scale, int width, int height)
{
    if (scale.viewport || scale.bufferScale <= 1)
        return 1;
    // A frame cut down to the largest the layer draws may have an odd number of rows.
    if (width % scale.bufferScale != 0 || height % scale.bufferScale != 0)
        return 1;
    return scale.bufferScale;
}

} // namespace host
