// One window's element tree, render tree and surface, and the frame scheduler.
#include "ui/view/window_binding.h"

#include "ui/paint/canvas.h"
#include "ui/view/binding_impl_p.h"
#include "ui/view/element_p.h"
#include "ui/view/input_handlers_p.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace ui {

namespace {

std::vector<WindowBinding*>& liveBindings()
{
    static std::vector<WindowBinding*> bindings;
    return bindings;
}

void checkMetrics(const WindowMetrics& metrics)
{
    assert(metrics.physicalWidth >= 0 && metrics.physicalHeight >= 0
        && "window metrics with a negative size");
    assert(std::isfinite(metrics.scale) && metrics.scale > 0
        && "window metrics need a positive, finite scale");
    (void)metrics;
}

void collectKeyHandlers(const RenderObject& render, std::vector<KeyHandler::Callback>& out)
{
    if (const auto* handler = dynamic_cast<const detail::KeyHandlerRender*>(&render)) {
        if (handler->onKey) {
            out.push_back(handler->onKey);
        }
    }
    for (const RenderObject* child : render.children()) {
        collectKeyHandlers(*child, out);
    }
}

} // namespace

// ---- Impl -----------------------------------------------------------------------------------

WindowBinding::Impl::Impl(WindowHost& host, const WindowMetrics& metrics)
    : m_host(host)
    , m_metrics(metrics)
{
    checkMetrics(metrics);
}

WindowBinding::Impl::~Impl()
{
    // Taking the tree down changes the render tree all the way up: nobody must hear of it.
    m_tearingDown = true;
    if (m_root) {
        m_root->rootRender().setOwner(nullptr);
        m_root->unmount();
        m_root.reset();
    }
}

void WindowBinding::Impl::setMetrics(const WindowMetrics& metrics)
{
    checkMetrics(metrics);
    if (metrics == m_metrics) {
        return;
    }
    m_metrics = metrics;
    // The root passes the metrics down in the next build: only their dependents rebuild, and
    // the new size reaches the render tree in the frame.
    if (m_root) {
        m_root->markNeedsBuild();
    }
}

void WindowBinding::Impl::attachRoot(ViewRef application)
{
    auto rootView = make<detail::RootView>(std::move(application));
    if (m_root) {
        m_root->update(rootView);
    } else {
        m_root = std::make_unique<detail::RootElement>();
        m_root->mount(nullptr, *this, rootView);
        m_root->rootRender().setOwner(this);
    }
    requestFrame();
}

void WindowBinding::Impl::scheduleBuild(detail::Element& element)
{
    // An element updated by its parent after it was marked stays listed (its mark spent);
    // marked again, it needs no second entry.
    if (element.inDirtyList) {
        return;
    }
    element.inDirtyList = true;
    m_dirty.push_back(&element);
    if (!m_inFrame) {
        requestFrame();
    }
}

void WindowBinding::Impl::unscheduleBuild(detail::Element& element)
{
    m_dirty.erase(std::remove(m_dirty.begin(), m_dirty.end(), &element), m_dirty.end());
    element.inDirtyList = false;
}

void WindowBinding::Impl::setTitle(const std::string& title)
{
    m_title = title;
    m_host.setTitle(title);
}

void WindowBinding::Impl::renderChanged()
{
    // Inside a frame, layout and paint come after the builds anyway.
    if (m_tearingDown || m_inFrame) {
        return;
    }
    requestFrame();
}

void WindowBinding::Impl::requestFrame()
{
    if (m_frameRequested) {
        return;
    }
    m_frameRequested = true;
    m_host.requestFrame();
}

void WindowBinding::Impl::buildDirtyElements()
{
    // Shallowest first: rebuilding an element updates the dirty elements below it too, which
    // then leave the list without building twice.
    while (!m_dirty.empty()) {
        const auto next = std::min_element(
            m_dirty.begin(), m_dirty.end(), [](const detail::Element* a, const detail::Element* b) {
                return a->depth() < b->depth();
            });
        detail::Element* element = *next;
        m_dirty.erase(next);
        element->inDirtyList = false;
        element->rebuildIfDirty();
    }
}

const Surface& WindowBinding::Impl::drawFrame()
{
    ++m_stats.frames;
    m_frameRequested = false;
    if (!m_root) {
        return m_surface;
    }
    struct FrameScope {
        bool& inFrame;
        explicit FrameScope(bool& flag)
            : inFrame(flag)
        {
            inFrame = true;
        }
        ~FrameScope() { inFrame = false; }
    } scope(m_inFrame);

    buildDirtyElements();

    RootRender& root = m_root->rootRender();
    root.setLogicalSize({ m_metrics.logicalWidth(), m_metrics.logicalHeight() });
    bool repaint = root.needsPaint() || m_paintedScale != m_metrics.scale;
    if (m_surface.width() != m_metrics.physicalWidth
        || m_surface.height() != m_metrics.physicalHeight) {
        // Unfilled: the root clears it first unless the page covers every pixel.
        m_surface.resize(m_metrics.physicalWidth, m_metrics.physicalHeight);
        repaint = true;
    }
    if (root.layoutTree()) {
        ++m_stats.layouts;
        repaint = true;
    }
    if (repaint) {
        Canvas canvas(m_surface);
        root.paintTree(canvas, m_metrics.scale);
        m_paintedScale = m_metrics.scale;
        ++m_stats.paints;
    }
    return m_surface;
}

void WindowBinding::Impl::dispatchPointer(const PointerEvent& event)
{
    if (!m_root || event.action == PointerAction::Leave) {
        return;
    }
    HitTestResult hits;
    m_root->rootRender().hitTest(hits, { event.x, event.y });
    // Copies: a handler may change the tree, and with it the render objects hit.
    std::vector<PointerHandler::Callback> handlers;
    for (RenderObject* render : hits.path) {
        if (const auto* handler = dynamic_cast<const detail::PointerHandlerRender*>(render)) {
            if (handler->onPointer) {
                handlers.push_back(handler->onPointer);
            }
        }
    }
    for (const auto& handler : handlers) {
        handler(event);
    }
}

void WindowBinding::Impl::dispatchKey(const KeyEvent& event)
{
    if (!m_root) {
        return;
    }
    std::vector<KeyHandler::Callback> handlers;
    collectKeyHandlers(m_root->rootRender(), handlers);
    for (const auto& handler : handlers) {
        handler(event);
    }
}

std::string WindowBinding::Impl::dumpElementTree() const
{
    std::string out;
    if (m_root) {
        m_root->dumpInto(out, 0);
    }
    return out;
}

std::string WindowBinding::Impl::dumpRenderTree() const
{
    return m_root ? m_root->rootRender().dumpTree() : std::string {};
}

// ---- WindowBinding --------------------------------------------------------------------------

WindowBinding::WindowBinding(WindowHost& host, const WindowMetrics& metrics)
    : m_impl(std::make_unique<Impl>(host, metrics))
{
    liveBindings().push_back(this);
}

WindowBinding::~WindowBinding()
{
    auto& bindings = liveBindings();
    bindings.erase(std::remove(bindings.begin(), bindings.end(), this), bindings.end());
}

WindowBinding* WindowBinding::current()
{
    const auto& bindings = liveBindings();
    return bindings.empty() ? nullptr : bindings.back();
}

void WindowBinding::setMetrics(const WindowMetrics& metrics) { m_impl->setMetrics(metrics); }
const WindowMetrics& WindowBinding::metrics() const { return m_impl->metrics(); }
void WindowBinding::dispatchPointer(const PointerEvent& event) { m_impl->dispatchPointer(event); }
void WindowBinding::dispatchKey(const KeyEvent& event) { m_impl->dispatchKey(event); }
bool WindowBinding::needsFrame() const { return m_impl->needsFrame(); }
const Surface& WindowBinding::drawFrame() { return m_impl->drawFrame(); }
const Surface& WindowBinding::surface() const { return m_impl->surface(); }
const std::string& WindowBinding::title() const { return m_impl->title(); }
const FrameStats& WindowBinding::stats() const { return m_impl->stats(); }
std::string WindowBinding::dumpElementTree() const { return m_impl->dumpElementTree(); }
std::string WindowBinding::dumpRenderTree() const { return m_impl->dumpRenderTree(); }

} // namespace ui
