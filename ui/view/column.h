// Views that stack children top to bottom, and flexible children that share the rest.
#pragma once

#include "ui/render/column_render.h"
#include "ui/view/render_view.h"

namespace ui {

/// Children top to bottom. The main-axis alignment spreads the free space, the cross-axis
/// alignment places each child across, and the main-axis size makes the column as tall as
/// allowed (Max) or as its children (Min). Wrap a child in Flex to give it a share of the
/// space the others leave.
class Column : public MultiChildRenderView {
public:
    explicit Column(ViewList children, MainAxisAlignment mainAxis = MainAxisAlignment::Start,
        CrossAxisAlignment crossAxis = CrossAxisAlignment::Center,
        MainAxisSize mainSize = MainAxisSize::Max, Key key = {});

    const MainAxisAlignment mainAxisAlignment;
    const CrossAxisAlignment crossAxisAlignment;
    const MainAxisSize mainAxisSize;

    std::string debugFacts() const override;
    std::unique_ptr<RenderObject> createRender(BuildContext& context) const override;
    void updateRender(BuildContext& context, RenderObject& render) const override;
};

/// In a column, `child` is made exactly as tall as its share (factor / sum of factors) of the
/// height the other children leave. The column needs a bounded height then.
class Flex : public SingleChildRenderView {
public:
    Flex(double flexFactor, ViewRef child, Key key = {});

    const double factor;

    std::string debugFacts() const override;
    std::unique_ptr<RenderObject> createRender(BuildContext& context) const override;
    void updateRender(BuildContext& context, RenderObject& render) const override;
};

} // namespace ui
