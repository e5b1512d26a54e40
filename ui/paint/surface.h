// The pixel surface every host shows and the headless host saves.
#pragma once

#include "ui/color/argb.h"

#include <cstddef>
#include <memory>
#include <new>

namespace ui {

/// Thrown when a surface cannot get the memory for its pixels; says the size it was asked
/// for. A std::bad_alloc, so whoever handles running out of memory handles this too.
class SurfaceAllocationError : public std::bad_alloc {
public:
    SurfaceAllocationError(int width, int height);
    const char* what() const noexcept override { return m_message; }

private:
    char m_message[160];
};

/// A width × height grid of physical pixels, rows top-down with no padding. Each pixel is an
/// Argb in native byte order, so on little-endian machines its bytes are B, G, R, A: exactly
/// the layout of a 32-bit X11 ZPixmap and of a top-down 32-bit Win32 DIB, which show it as is.
/// A default surface is empty (0 × 0).
class Surface {
public:
    Surface() = default;
    /// Negative sizes are treated as 0.
    Surface(int width, int height, Argb fill = 0xFF000000u);
    Surface(const Surface& other);
    Surface& operator=(const Surface& other);
    Surface(Surface&& other) noexcept;
    Surface& operator=(Surface&& other) noexcept;
    ~Surface() = default;

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool empty() const { return m_width == 0 || m_height == 0; }

    /// Changes the size; the contents afterwards are `fill` everywhere.
    void reset(int width, int height, Argb fill = 0xFF000000u);
    /// Changes the size without filling: the pixels are unspecified until drawn over. For a
    /// frame that paints every pixel anyway; keeps the memory when the surface shrinks.
    ///
    /// Every change of size (this, reset, the constructor and copying) throws
    /// SurfaceAllocationError when the memory cannot be had, and then leaves the surface as
    /// it was: same size, same pixels.
    void resize(int width, int height);

    Argb pixel(int x, int y) const { return m_pixels[index(x, y)]; }
    void setPixel(int x, int y, Argb color) { m_pixels[index(x, y)] = color; }
    Argb* row(int y) { return m_pixels.get() + index(0, y); }
    const Argb* row(int y) const { return m_pixels.get() + index(0, y); }
    Argb* data() { return m_pixels.get(); }
    const Argb* data() const { return m_pixels.get(); }
    std::size_t sizeInBytes() const { return pixelCount() * sizeof(Argb); }

    /// Same size and the same pixels.
    bool operator==(const Surface& other) const;

private:
    std::size_t pixelCount() const
    {
        return static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height);
    }
    std::size_t index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width)
            + static_cast<std::size_t>(x);
    }

    int m_width = 0;
    int m_height = 0;
    std::size_t m_capacity = 0;
    std::unique_ptr<Argb[]> m_pixels;
};

} // namespace ui
