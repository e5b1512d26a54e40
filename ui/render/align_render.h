// A child placed at an alignment inside a bigger box.
#pragma once

#include "ui/render/render_object.h"

namespace ui {

/// Takes all the space allowed (on an unbounded axis: the child's size), lays its child out
/// with loose constraints and places it by the alignment.
class AlignRender : public RenderObject {
public:
    explicit AlignRender(Alignment alignment);

    Alignment alignment() const { return m_alignment; }
    void setAlignment(Alignment alignment);

    bool paintsOpaque() const override { return childCoversOpaque(); }
    std::string debugName() const override { return "Align"; }
    std::string debugFacts() const override;

protected:
    Size performLayout(const BoxConstraints& constraints) override;

private:
    Alignment m_alignment;
};

/// "center", "topLeft", … for the named alignments, "(x,y)" for others.
std::string describeAlignment(Alignment alignment);

} // namespace ui
