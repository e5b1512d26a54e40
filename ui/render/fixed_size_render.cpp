// A box of a fixed width, height or both.
#include "ui/render/fixed_size_render.h"

#include "ui/format/format.h"

#include <cassert>

namespace ui {

namespace {

// Asserts that each given axis is non-negative, while an absent axis always passes; the casts to
// void keep the parameters used when assert compiles to nothing.
void checkSize(std::optional<double> width, std::optional<double> height)
{
    assert((!width || *width >= 0) && (!height || *height >= 0)
        && "a fixed size must not be negative");
    (void)width;
    (void)height;
}

} // namespace

FixedSizeRender::FixedSizeRender(std::optional<double> width, std::optional<double> height)
    : m_width(width)
    , m_height(height)
{
    checkSize(width, height);
}

void FixedSizeRender::setSize(std::optional<double> width, std::optional<double> height)
{
    checkSize(width, height);
    // An unchanged size returns before markNeedsLayout, so the cached layouts up the tree stay
    // valid.
    if (width == m_width && height == m_height) {
        return;
    }
    m_width = width;
    m_height = height;
    markNeedsLayout();
}

Size FixedSizeRender::performLayout(const BoxConstraints& constraints)
{
    // An absent axis becomes unbounded, which tightFor leaves at 0..unbounded, and enforced then
    // clamps every bound into the parent's range. For example, width 100 under 0..80 gives a tight
    // 80, and an absent width under 20..300 passes 20..300 to the child.
    const BoxConstraints inner = constraints.enforced(
        BoxConstraints::tightFor(m_width.value_or(unbounded), m_height.value_or(unbounded)));
    return layoutOnlyChild(inner);
}

std::string FixedSizeRender::debugFacts() const
{
    std::string facts;
    if (m_width) {
        facts += concat("width=", formatNumber(*m_width));
    }
    if (m_height) {
        // The space goes in only when a width was written before it.
        facts += concat(facts.empty() ? "" : " ", "height=", formatNumber(*m_height));
    }
    return facts;
}

} // namespace ui
