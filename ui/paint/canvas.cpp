// Fills, coverage masks and clipping on a surface.
#include "ui/paint/canvas.h"

#include "ui/paint/surface.h"

#include <algorithm>
#include <cassert>
#include <cstddef>

namespace ui {
namespace {

constexpr std::uint32_t fullWeight = 255u * 255u;

/// One channel of `src` over `dst` with weight `a` out of 255², rounded to nearest.
inline std::uint32_t blendChannel(std::uint32_t src, std::uint32_t dst, std::uint32_t a)
{
    return (src * a + dst * (fullWeight - a) + fullWeight / 2) / fullWeight;
}

/// One colour channel of straight-alpha source-over: (src × srcWeight + dst × dstWeight) /
/// total, rounded to nearest, where total = srcWeight + dstWeight > 0.
inline std::uint32_t composeChannel(std::uint32_t src, std::uint32_t dst, std::uint64_t srcWeight,
    std::uint64_t dstWeight, std::uint64_t total)
{
    return static_cast<std::uint32_t>((src * srcWeight + dst * dstWeight + total / 2) / total);
}

/// `color` over `dst` with weight `a` (coverage × alpha, out of 255²). Colour channels mix
/// in sRGB space; alpha composes source-over, so an opaque destination stays opaque.
inline Argb blendPixel(Argb dst, Argb color, std::uint32_t a)
{
    const std::uint32_t dstAlpha = alphaOf(dst);
    if (dstAlpha == 255) {
        // The common case (every frame starts opaque): the plain weighted mix.
        const std::uint32_t red = blendChannel(redOf(color), redOf(dst), a);
        const std::uint32_t green = blendChannel(greenOf(color), greenOf(dst), a);
        const std::uint32_t blue = blendChannel(blueOf(color), blueOf(dst), a);
        return 0xFF000000u | (red << 16) | (green << 8) | blue;
    }
    // Straight (not premultiplied) colours: each side's colour counts by how much of it shows,
    // the source by a and the destination by its alpha times what the source leaves, and the
    // sum is divided by the alpha of the result. In units of 1 / (255² × 255), exactly.
    const std::uint64_t srcWeight = std::uint64_t { a } * 255u;
    const std::uint64_t dstWeight = std::uint64_t { dstAlpha } * (fullWeight - a);
    const std::uint64_t total = srcWeight + dstWeight;
    if (total == 0)
        return 0;
    const auto alpha = static_cast<std::uint32_t>((total + fullWeight / 2) / fullWeight);
    const std::uint32_t red = composeChannel(redOf(color), redOf(dst), srcWeight, dstWeight, total);
    const std::uint32_t green
        = composeChannel(greenOf(color), greenOf(dst), srcWeight, dstWeight, total);
    const std::uint32_t blue
        = composeChannel(blueOf(color), blueOf(dst), srcWeight, dstWeight, total);
    return (alpha << 24) | (red << 16) | (green << 8) | blue;
}

} // namespace

PixelRect PixelRect::intersected(const PixelRect& other) const
{
    PixelRect result { std::max(left, other.left), std::max(top, other.top),
        std::min(right, other.right), std::min(bottom, other.bottom) };
    if (result.empty())
        return {};
    return result;
}

Canvas::Canvas(Surface& surface)
    : m_surface(surface)
{
}

PixelRect Canvas::clip() const
{
    if (!m_clips.empty())
        return m_clips.back();
    return { 0, 0, m_surface.width(), m_surface.height() };
}

void Canvas::pushClip(const PixelRect& rect) { m_clips.push_back(clip().intersected(rect)); }

void Canvas::popClip()
{
    assert(!m_clips.empty() && "Canvas::popClip without a matching pushClip");
    if (!m_clips.empty())
        m_clips.pop_back();
}

void Canvas::clear(Argb color)
{
    const PixelRect area = clip();
    for (int y = area.top; y < area.bottom; ++y)
        std::fill_n(m_surface.row(y) + area.left, area.width(), color);
}

void Canvas::fillRect(const PixelRect& rect, Argb color)
{
    const PixelRect area = clip().intersected(rect);
    if (area.empty())
        return;
    const std::uint32_t alpha = alphaOf(color);
    if (alpha == 0)
        return;
    if (alpha == 255) {
        for (int y = area.top; y < area.bottom; ++y)
            std::fill_n(m_surface.row(y) + area.left, area.width(), color);
        return;
    }
    const std::uint32_t weight = alpha * 255u;
    for (int y = area.top; y < area.bottom; ++y) {
        Argb* pixel = m_surface.row(y) + area.left;
        for (int x = 0; x < area.width(); ++x)
            pixel[x] = blendPixel(pixel[x], color, weight);
    }
}

void Canvas::drawMask(const CoverageMask& mask, int x, int y, Argb color)
{
    assert((mask.data != nullptr || mask.width <= 0 || mask.height <= 0) && "mask without pixels");
    assert(mask.stride >= mask.width && "mask stride shorter than its width");
    const std::uint32_t alpha = alphaOf(color);
    if (alpha == 0 || mask.data == nullptr)
        return;
    // Mask coordinates stay in long long until clipped, so far-off positions cannot overflow.
    const long long maskRight = static_cast<long long>(x) + mask.width;
    const long long maskBottom = static_cast<long long>(y) + mask.height;
    const PixelRect bounds = clip();
    const int left = std::max(bounds.left, x);
    const int top = std::max(bounds.top, y);
    const int right = static_cast<int>(std::min<long long>(bounds.right, maskRight));
    const int bottom = static_cast<int>(std::min<long long>(bounds.bottom, maskBottom));
    if (right <= left || bottom <= top)
        return;

    const bool opaque = alpha == 255;
    for (int row = top; row < bottom; ++row) {
        const std::uint8_t* coverage
            = mask.data + static_cast<std::ptrdiff_t>(row - y) * mask.stride + (left - x);
        Argb* pixel = m_surface.row(row) + left;
        const int count = right - left;
        for (int i = 0; i < count; ++i) {
            const std::uint32_t c = coverage[i];
            if (c == 0)
                continue;
            if (c == 255 && opaque) {
                pixel[i] = color;
                continue;
            }
            pixel[i] = blendPixel(pixel[i], color, c * alpha);
        }
    }
}

} // namespace ui
