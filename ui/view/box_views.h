// Views for boxes: filled, padded, aligned, centered and fixed-size.
#pragma once

#include "ui/color/argb.h"
#include "ui/render/geometry.h"
#include "ui/view/render_view.h"

#include <optional>

namespace ui {

/// Fills its area with a colour and paints `child` (optional) over it. Without a child it
/// takes the biggest size allowed (the smallest on an unbounded axis).
class FilledBox : public SingleChildRenderView {
public:
    explicit FilledBox(Argb fillColor, ViewRef child = nullptr, Key key = {});

    const Argb color;

    std::string debugFacts() const override;
    std::unique_ptr<RenderObject> createRender(BuildContext& context) const override;
    void updateRender(BuildContext& context, RenderObject& render) const override;
};

/// Empty space around `child`.
class Padding : public SingleChildRenderView {
public:
    Padding(const Insets& paddingInsets, ViewRef child, Key key = {});

    const Insets insets;

    std::string debugFacts() const override;
    std::unique_ptr<RenderObject> createRender(BuildContext& context) const override;
    void updateRender(BuildContext& context, RenderObject& render) const override;
};

/// Takes the space allowed and places `child` (at its own size) by an alignment.
class Align : public SingleChildRenderView {
public:
    Align(Alignment childAlignment, ViewRef child, Key key = {});

    const Alignment alignment;

    std::string debugFacts() const override;
    std::unique_ptr<RenderObject> createRender(BuildContext& context) const override;
    void updateRender(BuildContext& context, RenderObject& render) const override;
};

/// Align at the center.
class Center : public Align {
public:
    explicit Center(ViewRef child, Key key = {});

    std::string debugFacts() const override { return {}; }
};

/// A box of a fixed width and/or height (as far as the constraints allow); an axis without a
/// value takes the child's size.
class FixedSize : public SingleChildRenderView {
public:
    FixedSize(std::optional<double> fixedWidth, std::optional<double> fixedHeight,
        ViewRef child = nullptr, Key key = {});

    const std::optional<double> width;
    const std::optional<double> height;

    std::string debugFacts() const override;
    std::unique_ptr<RenderObject> createRender(BuildContext& context) const override;
    void updateRender(BuildContext& context, RenderObject& render) const override;
};

} // namespace ui
