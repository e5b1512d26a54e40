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

/// Where a surface may keep its pixels instead of the heap: memory a host shares with the
/// window system (an X11 shared-memory segment, a DIB section), so that a frame is painted
/// where it is shown, with no second copy. Lives longer than the surfaces that use it.
class PixelMemory {
public:
    /// Memory for at least `count` pixels, valid until the next call (whose memory replaces
    /// it) or until this object goes. Throws std::bad_alloc when it cannot be had: the memory
    /// of the last call then stays valid, with its pixels.
    virtual Argb* reserve(std::size_t count) = 0;

protected:
    ~PixelMemory() = default;
};

/// A width × height grid of physical pixels, rows top-down with no padding. Each pixel is an
/// Argb in native byte order, so on little-endian machines its bytes are B, G, R, A: exactly
/// the layout of a 32-bit X11 ZPixmap and of a top-down 32-bit Win32 DIB, which show it as is.
/// A default surface is empty (0 × 0).
class Surface {
public:
    Surface() = default;
    /// An empty surface whose pixels, once it has a size, are in `memory`. Copies of it keep
    /// theirs on the heap.
    explicit Surface(PixelMemory& memory)
        : m_memory(&memory)
    {
    }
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

    Argb pixel(int x, int y) const { return m_data[index(x, y)]; }
    void setPixel(int x, int y, Argb color) { m_data[index(x, y)] = color; }
    Argb* row(int y) { return m_data + index(0, y); }
    const Argb* row(int y) const { return m_data + index(0, y); }
    Argb* data() { return m_data; }
    const Argb* data() const { return m_data; }
    /// The memory the pixels are in, or nullptr for the heap.
    PixelMemory* memory() const { return m_memory; }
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
    PixelMemory* m_memory = nullptr;
    std::unique_ptr<Argb[]> m_owned; ///< the pixels when they are on the heap
    Argb* m_data = nullptr;
};

} // namespace ui
