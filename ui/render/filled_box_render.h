// A box filled with one colour, around an optional child.
#pragma once

#include "ui/color/argb.h"
#include "ui/render/render_object.h"

namespace ui {

/// Fills its box with a colour, then paints its child on top. With a child it takes the
/// child's size; without one, the biggest size allowed (the smallest on an unbounded axis).
class FilledBoxRender : public RenderObject {
public:
    explicit FilledBoxRender(Argb color);

    Argb color() const { return m_color; }
    void setColor(Argb color);

    void paint(PaintContext& context, Offset offset) const override;
    bool paintsOpaque() const override { return alphaOf(m_color) == 0xFF; }
    std::string debugName() const override { return "FilledBox"; }
    std::string debugFacts() const override;

protected:
    Size performLayout(const BoxConstraints& constraints) override;

private:
    Argb m_color;
};

} // namespace ui
