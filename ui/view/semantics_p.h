// The render object behind a Semantics view, and the walk that makes a SemanticsTree.
#pragma once

#include "ui/view/semantics.h"

namespace ui::detail {

/// Passes layout and paint through to its child and holds what the node says.
class SemanticsRender final : public RenderObject {
public:
    explicit SemanticsRender(SemanticsProperties properties)
        : m_properties(std::move(properties))
    {
    }

    const SemanticsProperties& properties() const { return m_properties; }
    /// A different description asks for a layout, after which the tree is made again.
    void setProperties(const SemanticsProperties& properties);

    bool paintsOpaque() const override { return childCoversOpaque(); }
    std::string debugName() const override { return "Semantics"; }

protected:
    Size performLayout(const BoxConstraints& constraints) override
    {
        return layoutOnlyChild(constraints);
    }

private:
    SemanticsProperties m_properties;
};

/// The semantics of a laid-out render tree under `root`, which shows a window `windowSize`
/// (logical pixels) captioned `windowName`. The window's id is the root's serial; every
/// other node's is the serial of the render object that makes it.
SemanticsTree collectSemantics(
    const RenderObject& root, const std::string& windowName, Size windowSize);

} // namespace ui::detail
