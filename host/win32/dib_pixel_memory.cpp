// Frames painted straight into a DIB section and shown from it: one copy of each frame.
#include "host/win32/dib_pixel_memory.h"

#include "host/win32/host_error.h"

#include <algorithm>
#include <climits>
#include <new>
#include <utility>

namespace host {
namespace {

/// A top-down 32-bit DIB of `width` × `height`: rows of B, G, R, A bytes, as a surface has them.
BITMAPINFO topDownHeader(int width, int height)
{
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

} // namespace

DibPixelMemory::DibPixelMemory(std::function<int()> frameWidth)
    : m_frameWidth(std::move(frameWidth))
{
    m_context = CreateCompatibleDC(nullptr);
    if (m_context == nullptr)
        throw HostError("CreateCompatibleDC failed", GetLastError());
    m_initialBitmap = GetCurrentObject(m_context, OBJ_BITMAP);
}

DibPixelMemory::~DibPixelMemory()
{
    // A bitmap selected into a DC cannot be deleted: the DC's own goes back in first.
    SelectObject(m_context, m_initialBitmap);
    if (m_bitmap != nullptr)
        DeleteObject(m_bitmap);
    DeleteDC(m_context);
}

ui::Argb* DibPixelMemory::reserve(std::size_t count)
{
    // Rows as wide as the frame: its pixels are then the DIB's top rows, which BitBlt shows.
    const std::size_t pixels = std::max<std::size_t>(count, 1);
    const std::size_t width
        = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(m_frameWidth(), 1)), 1, pixels);
    const std::size_t height = (pixels + width - 1) / width;
    // GDI counts a DIB's bytes in an int.
    if (height > static_cast<std::size_t>(INT_MAX) / 4 / width)
        throw std::bad_alloc();
    const BITMAPINFO info = topDownHeader(static_cast<int>(width), static_cast<int>(height));
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(m_context, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    // The binding reports it and keeps the frame it has, which stays in the DIB selected now.
    if (bitmap == nullptr)
        throw std::bad_alloc();
    if (SelectObject(m_context, bitmap) == nullptr) {
        DeleteObject(bitmap);
        throw std::bad_alloc();
    }
    if (m_bitmap != nullptr)
        DeleteObject(m_bitmap);
    m_bitmap = bitmap;
    m_bits = static_cast<ui::Argb*>(bits);
    m_width = static_cast<int>(width);
    return m_bits;
}

void DibPixelMemory::show(HDC target, const ui::Surface& surface) const
{
    if (surface.empty())
        return;
    if (surface.data() == m_bits && surface.width() == m_width) {
        BitBlt(target, 0, 0, surface.width(), surface.height(), m_context, 0, 0, SRCCOPY);
        // Done before the next frame is painted over the bits.
        GdiFlush();
        return;
    }
    // Rows of surface.width() pixels one after another, unlike the DIB's: described as they are.
    const BITMAPINFO info = topDownHeader(surface.width(), surface.height());
    StretchDIBits(target, 0, 0, surface.width(), surface.height(), 0, 0, surface.width(),
        surface.height(), surface.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

} // namespace host
