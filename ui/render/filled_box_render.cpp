// A box filled with one colour.
#include "ui/render/filled_box_render.h"

#include "ui/format/format.h"

namespace ui {

FilledBoxRender::FilledBoxRender(Argb color)
    : m_color(color)
{
}

void FilledBoxRender::setColor(Argb color)
{
    if (color == m_color) {
        return;
    }
    m_color = color;
    // A new colour does not change the size, so only a repaint is requested.
    markNeedsPaint();
}

Size FilledBoxRender::performLayout(const BoxConstraints& constraints)
{
    if (!child()) {
        return constraints.biggestOrSmallest();
    }
    return layoutOnlyChild(constraints);
}

void FilledBoxRender::paint(PaintContext& context, Offset offset) const
{
    // A fully transparent colour skips the fill, but the child is still painted on top.
    if (alphaOf(m_color) != 0) {
        context.canvas.fillRect(
            context.snap({ offset.x, offset.y, size().width, size().height }), m_color);
    }
    paintChildren(context, offset);
}

std::string FilledBoxRender::debugFacts() const { return concat("color=", formatArgb(m_color)); }

} // namespace ui
