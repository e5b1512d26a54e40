// The render tree's node: layout caching, dirty marking, painting, hit testing and dumps.
#include "ui/render/render_object.h"

#include "ui/format/format.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>

namespace ui {

int snapToPhysical(double logical, double scale)
{
    // The bias keeps an edge computed as (a + b) + c and as a + (b + c) on the same pixel
    // when it lands on an exact half: it is far above rounding noise (1e-12 for window-sized
    // coordinates) and far below anything a layout means.
    const double edge = std::floor(logical * scale + 0.5 + 1e-7);
    if (std::isnan(edge)) {
        return 0;
    }
    // Clamped while still a double: converting a value outside int's range is undefined.
    constexpr double limit = physicalEdgeLimit;
    return static_cast<int>(std::clamp(edge, -limit, limit));
}

PixelRect PaintContext::snap(const Rect& logical) const
{
    if (std::isnan(logical.left()) || std::isnan(logical.top()) || std::isnan(logical.right())
        || std::isnan(logical.bottom())) {
        return {};
    }
    return { snapToPhysical(logical.left(), scale), snapToPhysical(logical.top(), scale),
        snapToPhysical(logical.right(), scale), snapToPhysical(logical.bottom(), scale) };
}

RenderObject::RenderObject()
{
    // The UI thread makes render objects, but a serial must never repeat even if another
    // thread makes some (a test's, say).
    static std::atomic<std::uint64_t> made { 0 };
    m_serial = made.fetch_add(1, std::memory_order_relaxed) + 1;
}

RenderObject::~RenderObject()
{
    if (m_parent) {
        m_parent->dropChild(this);
    }
    for (RenderObject* child : m_children) {
        child->m_parent = nullptr;
    }
}

Size RenderObject::layout(const BoxConstraints& constraints)
{
    if (!m_needsLayout && constraints == m_constraints) {
        return m_size;
    }
    m_constraints = constraints;
    m_size = constraints.constrain(performLayout(constraints));
    m_needsLayout = false;
    return m_size;
}

Rect RenderObject::globalRect() const
{
    Offset origin = m_offset;
    for (const RenderObject* p = m_parent; p; p = p->m_parent) {
        origin = origin + p->m_offset;
    }
    return { origin.x, origin.y, m_size.width, m_size.height };
}

void RenderObject::paint(PaintContext& context, Offset offset) const
{
    paintChildren(context, offset);
}

void RenderObject::paintChildren(PaintContext& context, Offset offset) const
{
    for (const RenderObject* c : m_children) {
        c->paint(context, offset + c->m_offset);
    }
}

bool RenderObject::hitTest(HitTestResult& result, Offset position)
{
    if (!Rect { 0, 0, m_size.width, m_size.height }.contains(position)) {
        return false;
    }
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it) {
        if ((*it)->hitTest(result, position - (*it)->m_offset)) {
            break;
        }
    }
    result.path.push_back(this);
    return true;
}

void RenderObject::setChildren(std::vector<RenderObject*> children)
{
    if (children == m_children) {
        return;
    }
    for (RenderObject* old : m_children) {
        old->m_parent = nullptr;
    }
    for (RenderObject* c : children) {
        assert(c && "a render child is null");
        assert(!c->m_parent && "a render object can have only one parent");
        assert(c != this && "a render object cannot be its own child");
        c->m_parent = this;
    }
    m_children = std::move(children);
    m_needsLayout = false; // so that the mark below reaches the root
    markNeedsLayout();
}

void RenderObject::dropChild(RenderObject* c)
{
    m_children.erase(std::remove(m_children.begin(), m_children.end(), c), m_children.end());
    m_needsLayout = false;
    markNeedsLayout();
}

RenderObject* RenderObject::root()
{
    RenderObject* r = this;
    while (r->m_parent) {
        r = r->m_parent;
    }
    return r;
}

void RenderObject::markNeedsLayout()
{
    // Everything above a box that needs layout needs it too, so the walk stops at the first
    // one already marked.
    RenderObject* r = this;
    while (!r->m_needsLayout) {
        r->m_needsLayout = true;
        if (!r->m_parent) {
            if (r->m_owner) {
                r->m_owner->renderChanged();
            }
            return;
        }
        r = r->m_parent;
    }
}

void RenderObject::markNeedsPaint()
{
    RenderObject* r = root();
    if (r->m_needsPaint) {
        return;
    }
    r->m_needsPaint = true;
    if (r->m_owner) {
        r->m_owner->renderChanged();
    }
}

void RenderObject::setOwner(RenderOwner* owner)
{
    assert(!m_parent && "only a root render object has an owner");
    m_owner = owner;
    if (m_owner && (m_needsLayout || m_needsPaint)) {
        m_owner->renderChanged();
    }
}

Size RenderObject::layoutOnlyChild(const BoxConstraints& constraints)
{
    RenderObject* c = child();
    if (!c) {
        return constraints.constrain({});
    }
    c->setOffset({});
    return c->layout(constraints);
}

bool RenderObject::childCoversOpaque() const
{
    const RenderObject* c = child();
    return c && c->m_offset == Offset {} && c->m_size == m_size && c->paintsOpaque();
}

std::string RenderObject::dumpTree() const
{
    std::string out;
    dumpInto(out, 0);
    return out;
}

void RenderObject::dumpInto(std::string& out, int depth) const
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += debugName();
    out += ' ';
    out += formatRect(globalRect());
    const std::string facts = debugFacts();
    if (!facts.empty()) {
        out += ' ';
        out += facts;
    }
    out += '\n';
    for (const RenderObject* c : m_children) {
        c->dumpInto(out, depth + 1);
    }
}

} // namespace ui
