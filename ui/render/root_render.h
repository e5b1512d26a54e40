// The top of a render tree: the window's logical size, and painting a whole surface.
#pragma once

#include "ui/render/render_object.h"

namespace ui {

/// Holds the window's logical size, gives its child exactly that size, and paints the whole
/// tree. Pixels the child leaves uncovered are opaque black (`background`); when the child
/// covers the window with opaque paint the surface is not cleared first.
class RootRender : public RenderObject {
public:
    static constexpr Argb background = 0xFF000000u;

    explicit RootRender(Size logicalSize = {});

    void setLogicalSize(Size size);
    Size logicalSize() const { return m_logicalSize; }

    /// Lays the tree out if anything asked for it; says whether it did.
    bool layoutTree();
    /// Paints the whole tree into `canvas` at `scale` (physical pixels per logical pixel).
    void paintTree(Canvas& canvas, double scale);

    std::string debugName() const override { return "Root"; }

protected:
    Size performLayout(const BoxConstraints& constraints) override;

private:
    Size m_logicalSize;
};

} // namespace ui
