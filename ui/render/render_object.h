// The render tree's node: box layout under constraints, painting, hit testing and dumps.
#pragma once

#include "ui/paint/canvas.h"
#include "ui/render/geometry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ui {

class RenderObject;

/// The farthest a snapped edge goes from the origin, in physical pixels: far outside any
/// surface, and small enough that the width and height of any snapped rectangle fit an int.
inline constexpr int physicalEdgeLimit = 1 << 29;

/// The physical pixel edge of a logical edge: round(edge × scale). Boxes that share a logical
/// edge share the physical one, so adjacent boxes tile without gaps or overlaps at any scale.
/// Differences of a few units in the last place (from adding offsets in another order) do
/// not move an edge, even at an exact half pixel. Edges beyond ±physicalEdgeLimit (infinite
/// ones included) clamp to it, which changes nothing a surface shows; NaN snaps to 0.
int snapToPhysical(double logical, double scale);

/// Where painting goes: the canvas (physical pixels) and the scale from logical pixels.
struct PaintContext {
    Canvas& canvas;
    double scale = 1.0;

    /// The whole physical pixels a logical rectangle covers, edges snapped; empty when an edge
    /// is NaN.
    PixelRect snap(const Rect& logical) const;
};

/// The render objects under a point, deepest first.
struct HitTestResult {
    std::vector<RenderObject*> path;
};

/// Told when a render tree it owns needs a new layout or paint.
class RenderOwner {
public:
    virtual void renderChanged() = 0;

protected:
    ~RenderOwner() = default;
};

/// A box in the render tree. A parent lays its children out with constraints, places them
/// with setOffset, and paints them. Children are not owned (whoever made them owns them);
/// a render object that is destroyed leaves its parent's children by itself.
class RenderObject {
public:
    RenderObject();
    virtual ~RenderObject();
    RenderObject(const RenderObject&) = delete;
    RenderObject& operator=(const RenderObject&) = delete;

    /// Lays this box and its subtree out and returns its size, which the constraints allow.
    /// Returns the last size at once when the constraints are the same and nothing in the
    /// subtree asked for layout since.
    Size layout(const BoxConstraints& constraints);
    Size size() const { return m_size; }
    const BoxConstraints& constraints() const { return m_constraints; }

    /// The top-left corner in the parent's coordinates; set by the parent during its layout.
    Offset offset() const { return m_offset; }
    void setOffset(Offset offset) { m_offset = offset; }
    /// The box in the root's coordinates (logical pixels).
    Rect globalRect() const;

    /// Paints this subtree with its top-left at `offset` (root coordinates, logical). The
    /// default paints the children.
    virtual void paint(PaintContext& context, Offset offset) const;
    /// Whether paint covers every pixel of the box with opaque colour.
    virtual bool paintsOpaque() const { return false; }

    /// Adds the objects under `position` (in this box's coordinates) to `result`, deepest
    /// first, and says whether this box is under it. The default hits the box's rectangle and
    /// tries the children last-to-first, stopping at the first that is hit.
    virtual bool hitTest(HitTestResult& result, Offset position);

    /// Tells this object apart from every other made in the process, for as long as it lives:
    /// 1 for the first, counting up. Never reused.
    std::uint64_t serial() const { return m_serial; }

    RenderObject* parent() const { return m_parent; }
    const std::vector<RenderObject*>& children() const { return m_children; }
    /// Replaces the children (same list: nothing happens). Each must have no other parent.
    void setChildren(std::vector<RenderObject*> children);

    /// The subtree must lay out again before the next paint; tells the owner of the root.
    void markNeedsLayout();
    /// The tree must paint again; tells the owner of the root.
    void markNeedsPaint();
    bool needsLayout() const { return m_needsLayout; }
    /// Only meaningful on a root (an object without a parent).
    bool needsPaint() const { return m_needsPaint; }
    void setOwner(RenderOwner* owner);

    /// The type's name in dumps ("Column").
    virtual std::string debugName() const = 0;
    /// The facts that matter, space separated ("mainAxis=spaceEvenly"), or empty.
    virtual std::string debugFacts() const { return {}; }
    /// This subtree as indented text, one object per line: name, global rectangle, facts.
    std::string dumpTree() const;

protected:
    /// Lays the children out and returns this box's size (it is clamped to `constraints`).
    virtual Size performLayout(const BoxConstraints& constraints) = 0;
    /// The first child, or nullptr.
    RenderObject* child() const { return m_children.empty() ? nullptr : m_children.front(); }
    void paintChildren(PaintContext& context, Offset offset) const;
    /// Lays the only child out with `constraints` at offset zero; without one returns the
    /// smallest size allowed.
    Size layoutOnlyChild(const BoxConstraints& constraints);
    /// Whether the only child exactly covers this box and paints opaque.
    bool childCoversOpaque() const;

    /// Called after paint on the root (a tree painted whole).
    void clearNeedsPaint() { m_needsPaint = false; }

private:
    void dumpInto(std::string& out, int depth) const;
    void dropChild(RenderObject* child);
    RenderObject* root();

    std::uint64_t m_serial;
    RenderObject* m_parent = nullptr;
    std::vector<RenderObject*> m_children;
    RenderOwner* m_owner = nullptr;
    BoxConstraints m_constraints;
    Size m_size;
    Offset m_offset;
    bool m_needsLayout = true;
    bool m_needsPaint = true;
};

} // namespace ui
