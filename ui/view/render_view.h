// Views that make and update a render object: leaves, one child, many children.
#pragma once

#include "ui/render/render_object.h"
#include "ui/view/view.h"

#include <memory>

namespace ui {

/// A view shown by a render object. createRender makes it when the view is inserted;
/// updateRender brings it up to date when the view is replaced by one of the same type and
/// key, and when inherited data it depends on changes. Setters of render objects do nothing
/// when the value is the same, so updateRender can set everything.
class RenderView : public View {
public:
    using View::View;

    virtual std::unique_ptr<RenderObject> createRender(BuildContext& context) const = 0;
    virtual void updateRender(BuildContext& context, RenderObject& render) const
    {
        (void)context;
        (void)render;
    }
};

/// A render view without children.
class LeafRenderView : public RenderView {
public:
    using RenderView::RenderView;
    std::unique_ptr<detail::Element> createElement() const final;
};

/// A render view with an optional child.
class SingleChildRenderView : public RenderView {
public:
    explicit SingleChildRenderView(ViewRef child, Key key = {});

    const ViewRef child;

    std::unique_ptr<detail::Element> createElement() const final;
};

/// A render view with a list of children, matched to the old ones by position and key.
class MultiChildRenderView : public RenderView {
public:
    explicit MultiChildRenderView(ViewList children, Key key = {});

    const ViewList children;

    std::unique_ptr<detail::Element> createElement() const final;
};

} // namespace ui
