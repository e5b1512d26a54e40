// Empty space around a child.
#include "ui/render/padding_render.h"

#include "ui/format/format.h"

#include <cassert>

namespace ui {

PaddingRender::PaddingRender(const Insets& insets)
    : m_insets(insets)
{
    // Zero insets are allowed; negative ones are not.
    assert(insets.left >= 0 && insets.top >= 0 && insets.right >= 0 && insets.bottom >= 0
        && "padding insets must not be negative");
}

void PaddingRender::setInsets(const Insets& insets)
{
    // The equality check comes first, so an unchanged value neither asserts nor marks layout.
    if (insets == m_insets) {
        return;
    }
    assert(insets.left >= 0 && insets.top >= 0 && insets.right >= 0 && insets.bottom >= 0
        && "padding insets must not be negative");
    m_insets = insets;
    markNeedsLayout();
}

Size PaddingRender::performLayout(const BoxConstraints& constraints)
{
    RenderObject* c = child();
    if (!c) {
        // Without a child the box is just the insets; layout() then clamps that into the
        // constraints.
        return { m_insets.horizontal(), m_insets.vertical() };
    }
    // The child lays out in the space left inside the insets, sits at the top-left inset, and the
    // insets are added back to its size. For example, tight 100x50 with Insets::all(10) gives the
    // child a tight 80x30, and the box ends up 100x50.
    const Size inner = c->layout(constraints.deflated(m_insets));
    c->setOffset({ m_insets.left, m_insets.top });
    return { inner.width + m_insets.horizontal(), inner.height + m_insets.vertical() };
}

std::string PaddingRender::debugFacts() const
{
    // The insets are written in the order left, top, right, bottom.
    return concat("insets=", formatNumber(m_insets.left), ",", formatNumber(m_insets.top), ",",
        formatNumber(m_insets.right), ",", formatNumber(m_insets.bottom));
}

} // namespace ui
