// A child placed at an alignment inside a bigger box.
#include "ui/render/align_render.h"

#include "ui/format/format.h"

namespace ui {

// The alignment is only stored here; it takes effect in performLayout, which uses it to place the
// child.
AlignRender::AlignRender(Alignment alignment)
    : m_alignment(alignment)
{
}

void AlignRender::setAlignment(Alignment alignment)
{
    // Returning early on an equal alignment keeps a repeated set from scheduling a layout pass for
    // nothing.
    if (alignment == m_alignment) {
        return;
    }
    m_alignment = alignment;
    // A layout, not just a repaint, because the child's offset is computed during layout.
    markNeedsLayout();
}

Size AlignRender::performLayout(const BoxConstraints& constraints)
{
    RenderObject* c = child();
    if (!c) {
        return constraints.biggestOrSmallest();
    }
    // Loosened constraints let the child be smaller than the box, which leaves room to align it:
    // for example, a tight 100 × 50 box lets the child be anywhere from 0 × 0 to 100 × 50.
    const Size childSize = c->layout(constraints.loosened());
    // On a bounded axis the box takes the maximum; on an unbounded one it takes the child's size,
    // and constrain then applies the minimum, so a 30-wide child under minWidth 40 and no maximum
    // gives width 40.
    const Size own = constraints.constrain({
        constraints.hasBoundedWidth() ? constraints.maxWidth : childSize.width,
        constraints.hasBoundedHeight() ? constraints.maxHeight : childSize.height,
    });
    c->setOffset(m_alignment.place(childSize, own));
    return own;
}

std::string AlignRender::debugFacts() const
{
    return concat("alignment=", describeAlignment(m_alignment));
}

std::string describeAlignment(Alignment alignment)
{
    static constexpr struct {
        Alignment value;
        const char* name;
    } named[] = {
        { Alignment::topLeft(), "topLeft" },
        { Alignment::topCenter(), "topCenter" },
        { Alignment::topRight(), "topRight" },
        { Alignment::centerLeft(), "centerLeft" },
        { Alignment::center(), "center" },
        { Alignment::centerRight(), "centerRight" },
        { Alignment::bottomLeft(), "bottomLeft" },
        { Alignment::bottomCenter(), "bottomCenter" },
        { Alignment::bottomRight(), "bottomRight" },
    };
    // This is a linear search of the nine named values, and the first equal one wins; any other
    // alignment falls through to its coordinates.
    for (const auto& n : named) {
        if (n.value == alignment) {
            return n.name;
        }
    }
    return concat("(", formatNumber(alignment.x), ",", formatNumber(alignment.y), ")");
}

} // namespace ui
