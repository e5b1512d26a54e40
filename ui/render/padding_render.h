// Empty space around a child.
#pragma once

#include "ui/render/render_object.h"

namespace ui {

/// Lays its child out inside the constraints shrunk by the insets and places it at the top-left
/// inset; its own size is the child's plus the insets (just the insets without a child).
class PaddingRender : public RenderObject {
public:
    explicit PaddingRender(const Insets& insets);

    const Insets& insets() const { return m_insets; }
    void setInsets(const Insets& insets);

    bool paintsOpaque() const override { return m_insets == Insets {} && childCoversOpaque(); }
    std::string debugName() const override { return "Padding"; }
    std::string debugFacts() const override;

protected:
    Size performLayout(const BoxConstraints& constraints) override;

private:
    Insets m_insets;
};

} // namespace ui
