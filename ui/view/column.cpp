// Views that stack children top to bottom, and flexible children.
#include "ui/view/column.h"

#include "ui/format/format.h"

namespace ui {

// The child list goes to the base class; the three layout settings are kept here for createRender
// and updateRender.
Column::Column(ViewList childViews, MainAxisAlignment mainAxis, CrossAxisAlignment crossAxis,
    MainAxisSize mainSize, Key key)
    : MultiChildRenderView(std::move(childViews), std::move(key))
    , mainAxisAlignment(mainAxis)
    , crossAxisAlignment(crossAxis)
    , mainAxisSize(mainSize)
{
}

std::string Column::debugFacts() const
{
    return concat("mainAxis=", toString(mainAxisAlignment),
        " crossAxis=", toString(crossAxisAlignment), " mainAxisSize=", toString(mainAxisSize));
}

std::unique_ptr<RenderObject> Column::createRender(BuildContext&) const
{
    return std::make_unique<ColumnRender>(mainAxisAlignment, crossAxisAlignment, mainAxisSize);
}

void Column::updateRender(BuildContext&, RenderObject& render) const
{
    auto& column = static_cast<ColumnRender&>(render);
    // All three setters are called on every update, even when a value did not change.
    column.setMainAxisAlignment(mainAxisAlignment);
    column.setCrossAxisAlignment(crossAxisAlignment);
    column.setMainAxisSize(mainAxisSize);
}

// The factor is only stored here and handed to FlexRender, which uses it during the column's
// layout.
Flex::Flex(double flexFactor, ViewRef childView, Key key)
    : SingleChildRenderView(std::move(childView), std::move(key))
    , factor(flexFactor)
{
}

std::string Flex::debugFacts() const { return concat("factor=", formatNumber(factor)); }

std::unique_ptr<RenderObject> Flex::createRender(BuildContext&) const
{
    return std::make_unique<FlexRender>(factor);
}

void Flex::updateRender(BuildContext&, RenderObject& render) const
{
    // The cast holds for the same reason as in the other render views: an element is updated only
    // with a view of the same dynamic type.
    static_cast<FlexRender&>(render).setFactor(factor);
}

} // namespace ui
