// The pixel surface: allocation, refill and copies.
#include "ui/paint/surface.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <utility>

namespace ui {

SurfaceAllocationError::SurfaceAllocationError(int width, int height)
{
    const double bytes = static_cast<double>(width) * static_cast<double>(height) * 4.0;
    std::snprintf(m_message, sizeof m_message,
        "cannot allocate a %d x %d pixel surface (%.0f bytes): out of memory; draw at a "
        "smaller size",
        width, height, bytes);
}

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
    m_memory = std::exchange(other.m_memory, nullptr);
    m_owned = std::move(other.m_owned);
    m_data = std::exchange(other.m_data, nullptr);
    return *this;
}

void Surface::resize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    const auto columns = static_cast<std::size_t>(width);
    const auto rows = static_cast<std::size_t>(height);
    // No object can be larger than PTRDIFF_MAX bytes; this also keeps the product from
    // wrapping round size_t on 32-bit machines.
    constexpr auto maxBytes = static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
    if (rows != 0 && columns > maxBytes / sizeof(Argb) / rows)
        throw SurfaceAllocationError(width, height);
    const std::size_t count = columns * rows;
    if (count > m_capacity && m_memory) {
        try {
            m_data = m_memory->reserve(count);
        } catch (const std::bad_alloc&) {
            throw SurfaceAllocationError(width, height);
        }
        m_capacity = count;
    } else if (count > m_capacity) {
        // Not value-initialised: a frame paints every pixel, and filling first would cost a
        // whole pass over the surface. The non-throwing form, because a sanitizer's
        // allocator reports a failed throwing new as a crash.
        std::unique_ptr<Argb[]> pixels(new (std::nothrow) Argb[count]);
        if (!pixels)
            throw SurfaceAllocationError(width, height);
        m_owned = std::move(pixels);
        m_data = m_owned.get();
        m_capacity = count;
    }
    // Only now that nothing can fail: a surface never claims more pixels than it holds.
    m_width = width;
    m_height = height;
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
