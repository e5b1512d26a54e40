// Box constraints arithmetic.
#include "ui/render/geometry.h"

#include "ui/format/format.h"

#include <algorithm>
#include <cassert>

namespace ui {

BoxConstraints BoxConstraints::tight(Size size)
{
    return { size.width, size.width, size.height, size.height };
}

BoxConstraints BoxConstraints::loose(Size size) { return { 0.0, size.width, 0.0, size.height }; }

BoxConstraints BoxConstraints::tightFor(double width, double height)
{
    BoxConstraints result;
    // Only a finite width pins the axis; unbounded leaves the default 0..unbounded range.
    if (width < unbounded) {
        result.minWidth = result.maxWidth = width;
    }
    if (height < unbounded) {
        result.minHeight = result.maxHeight = height;
    }
    return result;
}

BoxConstraints BoxConstraints::deflated(const Insets& insets) const
{
    const double horizontal = insets.horizontal();
    const double vertical = insets.vertical();
    // The minima drop by the insets but stop at zero, and each maximum never falls below its new
    // minimum, so the result stays valid even when the insets exceed the box. For example, width
    // 50..200 with horizontal insets 60 gives 0..140, and width 0..40 gives 0..0.
    const double newMinWidth = std::max(0.0, minWidth - horizontal);
    const double newMinHeight = std::max(0.0, minHeight - vertical);
    return { newMinWidth, std::max(newMinWidth, maxWidth - horizontal), newMinHeight,
        std::max(newMinHeight, maxHeight - vertical) };
}

BoxConstraints BoxConstraints::enforced(const BoxConstraints& other) const
{
    // Each bound of other is clamped into this range, so the result always lies inside it. For
    // example, this 20..300 with other tight 100 gives 100..100, and with other tight 400 gives
    // 300..300.
    return { std::clamp(other.minWidth, minWidth, maxWidth),
        std::clamp(other.maxWidth, minWidth, maxWidth),
        std::clamp(other.minHeight, minHeight, maxHeight),
        std::clamp(other.maxHeight, minHeight, maxHeight) };
}

double BoxConstraints::constrainWidth(double width) const
{
    // std::clamp needs its low bound not above its high one, so inverted constraints are caught
    // here.
    assert(minWidth <= maxWidth && "constraints with minWidth above maxWidth");
    return std::clamp(width, minWidth, maxWidth);
}

double BoxConstraints::constrainHeight(double height) const
{
    assert(minHeight <= maxHeight && "constraints with minHeight above maxHeight");
    return std::clamp(height, minHeight, maxHeight);
}

Size BoxConstraints::constrain(Size size) const
{
    return { constrainWidth(size.width), constrainHeight(size.height) };
}

Size BoxConstraints::biggestOrSmallest() const
{
    // For example, width 0..unbounded and height 10..50 give {0, 50}.
    return { hasBoundedWidth() ? maxWidth : minWidth, hasBoundedHeight() ? maxHeight : minHeight };
}

std::string formatRect(const Rect& rect)
{
    return concat("[", formatNumber(rect.x), ",", formatNumber(rect.y), " ",
        formatNumber(rect.width), "x", formatNumber(rect.height), "]");
}

} // namespace ui
