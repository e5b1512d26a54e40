// Frames painted straight into a DIB section and shown from it: one copy of each frame.
#pragma once

#include "ui/paint/surface.h"

#include <cstddef>
#include <functional>
#include <windows.h>

namespace host {

/// Pixel memory in a top-down 32-bit DIB section, selected into a memory DC of its own: the
/// window binding paints its frames there and WM_PAINT blits them to the window from it, so a
/// frame exists once in the process. A DIB has rows as wide as the frame it was made for (the
/// width `frameWidth` gives when memory is reserved); a frame that later fits in fewer pixels
/// keeps that DIB, and when it is narrower its rows no longer line up with the DIB's.
class DibPixelMemory final : public ui::PixelMemory {
public:
    /// Makes the memory DC (no DIB yet). `frameWidth` is asked, at each reserve, for the width
    /// in pixels of the frame that wants the memory. Throws HostError.
    explicit DibPixelMemory(std::function<int()> frameWidth);
    /// Deletes the DIB and the memory DC: the memory of the last reserve goes with them.
    ~DibPixelMemory();
    DibPixelMemory(const DibPixelMemory&) = delete;
    DibPixelMemory& operator=(const DibPixelMemory&) = delete;

    /// A new DIB of at least `count` pixels in rows of frameWidth() pixels (a single row when
    /// `count` is fewer), selected in place of the last one, which is deleted. When
    /// CreateDIBSection fails it throws std::bad_alloc, and the last DIB stays, pixels and all.
    ui::Argb* reserve(std::size_t count) override;

    /// Shows `surface` at the top-left of `target`, at its size: with BitBlt from the memory DC
    /// when its rows are the DIB's, otherwise (a frame narrower than the DIB it is painted in,
    /// or a surface elsewhere) with StretchDIBits from its pixels, as they are laid out.
    void show(HDC target, const ui::Surface& surface) const;

    /// The memory DC, with the DIB selected once there is one.
    HDC context() const { return m_context; }
    /// The DIB of the last reserve, or nullptr before the first.
    HBITMAP bitmap() const { return m_bitmap; }

private:
    std::function<int()> m_frameWidth;
    HDC m_context = nullptr;
    HGDIOBJ m_initialBitmap = nullptr; ///< the DC's own 1 × 1 bitmap, put back before deleting
    HBITMAP m_bitmap = nullptr;
    ui::Argb* m_bits = nullptr;
    int m_width = 0;
};

} // namespace host
