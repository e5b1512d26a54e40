// A box of a fixed width, height or both.
#pragma once

#include "ui/render/render_object.h"

#include <optional>

namespace ui {

/// Exactly the given width and height (as far as the constraints allow); an axis without a
/// value takes the child's size (or the smallest allowed without a child). The child is made
/// exactly the box's size on the fixed axes.
class FixedSizeRender : public RenderObject {
public:
    FixedSizeRender(std::optional<double> width, std::optional<double> height);

    void setSize(std::optional<double> width, std::optional<double> height);
    std::optional<double> fixedWidth() const { return m_width; }
    std::optional<double> fixedHeight() const { return m_height; }

    bool paintsOpaque() const override { return childCoversOpaque(); }
    std::string debugName() const override { return "FixedSize"; }
    std::string debugFacts() const override;

protected:
    Size performLayout(const BoxConstraints& constraints) override;

private:
    std::optional<double> m_width;
    std::optional<double> m_height;
};

} // namespace ui
