// The top of a render tree.
#include "ui/render/root_render.h"

#include <cassert>

namespace ui {

RootRender::RootRender(Size logicalSize)
    : m_logicalSize(logicalSize)
{
}

void RootRender::setLogicalSize(Size size)
{
    assert(size.width >= 0 && size.height >= 0 && "a window size must not be negative");
    if (size == m_logicalSize) {
        return;
    }
    m_logicalSize = size;
    markNeedsLayout();
}

bool RootRender::layoutTree()
{
    if (!needsLayout() && constraints() == BoxConstraints::tight(m_logicalSize)) {
        return false;
    }
    layout(BoxConstraints::tight(m_logicalSize));
    return true;
}

Size RootRender::performLayout(const BoxConstraints& constraints)
{
    return layoutOnlyChild(constraints);
}

void RootRender::paintTree(Canvas& canvas, double scale)
{
    assert(scale > 0 && "the scale must be positive");
    // A child that paints every pixel opaque makes clearing first wasted work (it would
    // double the cost of a frame, which is mostly the fills of the page).
    if (!childCoversOpaque()) {
        canvas.clear(background);
    }
    PaintContext context { canvas, scale };
    paint(context, offset());
    clearNeedsPaint();
}

} // namespace ui
