// The pixel surface: allocation and refill.
#include "ui/paint/surface.h"

#include <algorithm>

namespace ui {

Surface::Surface(int width, int height, Argb fill) { reset(width, height, fill); }

void Surface::reset(int width, int height, Argb fill)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    m_pixels.assign(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height), fill);
}

} // namespace ui
