// The pixel surface: allocation, refill and copies.
#include "ui/paint/surface.h"

#include <algorithm>
#include <utility>

namespace ui {

Surface::Surface(int width, int height, Argb fill) { reset(width, height, fill); }

Surface::Surface(const Surface& other) { *this = other; }

Surface& Surface::operator=(const Surface& other)
{
    if (this == &other)
        return *this;
    resize(other.m_width, other.m_height);
    std::copy_n(other.data(), pixelCount(), data());
    return *this;
}

Surface::Surface(Surface&& other) noexcept { *this = std::move(other); }

Surface& Surface::operator=(Surface&& other) noexcept
{
    m_width = std::exchange(other.m_width, 0);
    m_height = std::exchange(other.m_height, 0);
    m_capacity = std::exchange(other.m_capacity, 0);
    m_pixels = std::move(other.m_pixels);
    return *this;
}

void Surface::resize(int width, int height)
{
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    if (pixelCount() > m_capacity) {
        // Not value-initialised: a frame paints every pixel, and filling first would cost a
        // whole pass over the surface.
        m_pixels = std::make_unique_for_overwrite<Argb[]>(pixelCount());
        m_capacity = pixelCount();
    }
}

void Surface::reset(int width, int height, Argb fill)
{
    resize(width, height);
    std::fill_n(data(), pixelCount(), fill);
}

bool Surface::operator==(const Surface& other) const
{
    return m_width == other.m_width && m_height == other.m_height
        && std::equal(data(), data() + pixelCount(), other.data());
}

} // namespace ui
