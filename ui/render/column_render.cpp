// Column layout: fixed children, then flexible ones, then the free space.
#include "ui/render/column_render.h"

#include "ui/format/format.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <vector>

namespace ui {

const char* toString(MainAxisAlignment value)
{
    switch (value) {
    case MainAxisAlignment::Start:
        return "start";
    case MainAxisAlignment::End:
        return "end";
    case MainAxisAlignment::Center:
        return "center";
    case MainAxisAlignment::SpaceBetween:
        return "spaceBetween";
    case MainAxisAlignment::SpaceAround:
        return "spaceAround";
    case MainAxisAlignment::SpaceEvenly:
        return "spaceEvenly";
    }
    // A value outside the enumerators, such as one made by a cast, leaves the switch and prints
    // "?".
    return "?";
}

const char* toString(CrossAxisAlignment value)
{
    switch (value) {
    case CrossAxisAlignment::Start:
        return "start";
    case CrossAxisAlignment::End:
        return "end";
    case CrossAxisAlignment::Center:
        return "center";
    case CrossAxisAlignment::Stretch:
        return "stretch";
    }
    return "?";
}

// Any value other than Max prints "min".
const char* toString(MainAxisSize value) { return value == MainAxisSize::Max ? "max" : "min"; }

FlexRender::FlexRender(double factor)
    : m_factor(factor)
{
    // This assert is only checked in builds without NDEBUG.
    assert(factor > 0 && "a flex factor must be positive");
}

void FlexRender::setFactor(double factor)
{
    assert(factor > 0 && "a flex factor must be positive");
    if (factor == m_factor) {
        return;
    }
    m_factor = factor;
    // Marks the column too, which decides the share.
    markNeedsLayout();
}

Size FlexRender::performLayout(const BoxConstraints& constraints)
{
    return layoutOnlyChild(constraints);
}

std::string FlexRender::debugFacts() const { return concat("factor=", formatNumber(m_factor)); }

ColumnRender::ColumnRender(
    MainAxisAlignment mainAxis, CrossAxisAlignment crossAxis, MainAxisSize mainSize)
    : m_mainAxis(mainAxis)
    , m_crossAxis(crossAxis)
    , m_mainSize(mainSize)
{
}

void ColumnRender::setMainAxisAlignment(MainAxisAlignment value)
{
    if (value != m_mainAxis) {
        m_mainAxis = value;
        markNeedsLayout();
    }
}

void ColumnRender::setCrossAxisAlignment(CrossAxisAlignment value)
{
    if (value != m_crossAxis) {
        m_crossAxis = value;
        markNeedsLayout();
    }
}

void ColumnRender::setMainAxisSize(MainAxisSize value)
{
    if (value != m_mainSize) {
        m_mainSize = value;
        markNeedsLayout();
    }
}

Size ColumnRender::performLayout(const BoxConstraints& constraints)
{
    const std::vector<RenderObject*>& items = children();
    // Stretch only applies when the width is bounded; with an unbounded width, a stretch child
    // gets the same zero minimum as with Start.
    const bool stretch
        = m_crossAxis == CrossAxisAlignment::Stretch && constraints.hasBoundedWidth();
    const double crossMin = stretch ? constraints.maxWidth : 0.0;
    // Fixed children may be any height from 0 up, so each takes its natural height; across, they
    // get from crossMin up to the column's width.
    const BoxConstraints fixedConstraints { crossMin, constraints.maxWidth, 0.0, unbounded };

    // Checked in every build: an infinite share would reach the pixels as an infinite box.
    if (!constraints.hasBoundedHeight()
        && std::any_of(items.begin(), items.end(), [](const RenderObject* item) {
               return dynamic_cast<const FlexRender*>(item) != nullptr;
           })) {
        throw std::logic_error("ColumnRender: a flexible child needs a bounded height, but this "
                               "column's height is unbounded (a column in a column gets one "
                               "unless it is flexible itself): give the column a fixed "
                               "height, or make it a flexible child of the column above it");
    }

    // Fixed children first: what they take decides what the flexible ones share.
    double used = 0.0;
    // The first pass lays out only fixed children; flexible ones just add their factor, since
    // their share depends on the total used.
    double totalFactor = 0.0;
    double widest = 0.0;
    for (RenderObject* item : items) {
        if (const auto* flex = dynamic_cast<const FlexRender*>(item)) {
            totalFactor += flex->factor();
            continue;
        }
        const Size s = item->layout(fixedConstraints);
        used += s.height;
        widest = std::max(widest, s.width);
    }
    if (totalFactor > 0) {
        // Clamped at zero, so when fixed children overflow, each flexible child gets a height of
        // 0. Example: maxHeight 300 with 100 used leaves 200; factors 1 and 3 give shares 50 and
        // 150.
        const double free = std::max(0.0, constraints.maxHeight - used);
        for (RenderObject* item : items) {
            const auto* flex = dynamic_cast<const FlexRender*>(item);
            if (!flex) {
                continue;
            }
            const double share = free * flex->factor() / totalFactor;
            // The height is tight at the share, so a flexible child is exactly that tall; its
            // width follows the same rule as a fixed child's.
            const Size s = item->layout({ crossMin, constraints.maxWidth, share, share });
            used += s.height;
            widest = std::max(widest, s.width);
        }
    }

    // Max with a bounded height takes the whole maximum; otherwise the column is the children's
    // total height, kept within the constraints.
    const double height = m_mainSize == MainAxisSize::Max && constraints.hasBoundedHeight()
        ? constraints.maxHeight
        : constraints.constrainHeight(used);
    const double width = constraints.constrainWidth(stretch ? constraints.maxWidth : widest);

    // When the children overflow, free is 0, so every alignment below gives no lead and no spacing
    // and the children start at the top.
    const double free = std::max(0.0, height - used);
    const double count = static_cast<double>(items.size());
    double lead = 0.0;
    double between = 0.0;
    switch (m_mainAxis) {
    case MainAxisAlignment::Start:
        break;
    case MainAxisAlignment::End:
        lead = free;
        break;
    case MainAxisAlignment::Center:
        lead = free / 2.0;
        break;
    case MainAxisAlignment::SpaceBetween:
        // With free 60 and 4 children, the spacing is 20 and the first child is at the top; a
        // single child also sits at the top.
        between = items.size() > 1 ? free / (count - 1.0) : 0.0;
        break;
    case MainAxisAlignment::SpaceAround:
        // With free 60 and 3 children, the spacing is 20 and the lead is 10, leaving 10 below the
        // last child.
        between = items.empty() ? 0.0 : free / count;
        lead = between / 2.0;
        break;
    case MainAxisAlignment::SpaceEvenly:
        // With free 60 and 3 children, the lead and each gap are 15; with no children there is
        // nothing to place.
        between = free / (count + 1.0);
        lead = between;
        break;
    }

    // Each child starts where the one before ends (plus the spacing), so adjacent children
    // share their edge exactly.
    double y = lead;
    for (RenderObject* item : items) {
        // This is the size set by whichever of the two layout passes above handled this child.
        const Size s = item->size();
        double x = 0.0;
        switch (m_crossAxis) {
        case CrossAxisAlignment::Start:
        case CrossAxisAlignment::Stretch:
            break;
        case CrossAxisAlignment::End:
            x = width - s.width;
            break;
        case CrossAxisAlignment::Center:
            x = (width - s.width) / 2.0;
            break;
        }
        item->setOffset({ x, y });
        // The spacing added after the last child is never used.
        y = y + s.height + between;
    }
    return { width, height };
}

bool ColumnRender::paintsOpaque() const
{
    const std::vector<RenderObject*>& items = children();
    // A column with no children paints nothing, so it is never opaque.
    if (items.empty()) {
        return false;
    }
    double y = 0.0;
    for (const RenderObject* item : items) {
        // Each child must sit at x 0 directly below the previous one, span the full width and be
        // opaque; the gaps that alignment spacing or centring leave make this fail.
        if (item->offset() != Offset { 0.0, y } || item->size().width != size().width
            || !item->paintsOpaque()) {
            return false;
        }
        y += item->size().height;
    }
    // The tiled heights must reach the column's height exactly, or the strip left at the bottom
    // would show through.
    return y == size().height;
}

std::string ColumnRender::debugFacts() const
{
    return concat("mainAxis=", toString(m_mainAxis), " crossAxis=", toString(m_crossAxis),
        " mainAxisSize=", toString(m_mainSize));
}

} // namespace ui
