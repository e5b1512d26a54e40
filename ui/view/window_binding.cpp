// One window's element tree, render tree and surface, and the frame scheduler.
#include "ui/view/window_binding.h"

#include "ui/paint/canvas.h"
#include "ui/view/binding_impl_p.h"
#include "ui/view/element_p.h"
#include "ui/view/input_handlers_p.h"
#include "ui/view/semantics_p.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

namespace ui {

std::string FrameStats::describe() const
{
    return "builds=" + std::to_string(builds) + " layouts=" + std::to_string(layouts)
        + " paints=" + std::to_string(paints) + " frames=" + std::to_string(frames);
}

namespace {

std::vector<WindowBinding*>& liveBindings()
{
    // One list of bindings for the process, kept in construction order, so back() is the binding
    // made most recently that is still alive.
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
    // The walk is pre-order, so a parent's handler comes before its children's. The callbacks are
    // copied so that handlers which change the tree cannot invalidate the list.
    if (const auto* handler = dynamic_cast<const detail::KeyHandlerRender*>(&render)) {
        if (handler->onKey) {
            out.push_back(handler->onKey);
        }
    }
    for (const RenderObject* child : render.children()) {
        collectKeyHandlers(*child, out);
    }
}

/// One line on stderr: what the window asked for and what it gets instead.
void reportFrameProblem(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

std::string sizeText(int width, int height)
{
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

// ---- Impl -----------------------------------------------------------------------------------

WindowBinding::Impl::Impl(
    WindowHost& host, const WindowMetrics& metrics, const DesktopSettings& settings)
    : m_host(host)
    , m_metrics(metrics)
    , m_settings(settings)
{
    checkMetrics(metrics);
    // The frame metrics are derived from the start, so the first drawFrame already sizes its
    // surface within the limit.
    limitFrame();
}

WindowBinding::Impl::~Impl()
{
    // Taking the tree down changes the render tree all the way up: nobody must hear of it.
    m_tearingDown = true;
    if (m_root) {
        // The root render loses its owner before unmounting, so the changes during teardown do not
        // call back into this Impl.
        m_root->rootRender().setOwner(nullptr);
        m_root->unmount();
        m_root.reset();
    }
}

void WindowBinding::Impl::setMetrics(const WindowMetrics& metrics)
{
    checkMetrics(metrics);
    // Equal metrics return early: no rebuild and no frame.
    if (metrics == m_metrics) {
        return;
    }
    m_metrics = metrics;
    limitFrame();
    // The root passes the metrics down in the next build: only their dependents rebuild, and
    // the new size reaches the render tree in the frame.
    if (m_root) {
        m_root->markNeedsBuild();
    }
}

void WindowBinding::Impl::setDesktopSettings(const DesktopSettings& settings)
{
    if (settings == m_settings) {
        return;
    }
    m_settings = settings;
    if (m_root) {
        m_root->markNeedsBuild();
    }
}

void WindowBinding::Impl::limitFrame()
{
    WindowMetrics frame = m_metrics;
    // Each side is clamped to [0, maxSide], then the height shrinks if the area is still too
    // large. With maxSide 16384 and maxPixels 2^25, a 16384×16384 window gives 268435456 pixels,
    // so the height becomes 33554432 / 16384 = 2048. The division is reached only when pixels >
    // maxPixels, so the width is never 0 there.
    frame.physicalWidth = std::clamp(frame.physicalWidth, 0, m_frameLimit.maxSide);
    frame.physicalHeight = std::clamp(frame.physicalHeight, 0, m_frameLimit.maxSide);
    // The product is widened to 64 bits so that large sides set through setFrameLimit cannot
    // overflow int.
    const std::int64_t pixels = std::int64_t { frame.physicalWidth } * frame.physicalHeight;
    if (pixels > m_frameLimit.maxPixels) {
        frame.physicalHeight = static_cast<int>(m_frameLimit.maxPixels / frame.physicalWidth);
    }
    // m_reportedLimit makes this note print at most once per binding.
    if (!m_reportedLimit && !(frame == m_metrics)) {
        m_reportedLimit = true;
        reportFrameProblem("note: the window is "
            + sizeText(m_metrics.physicalWidth, m_metrics.physicalHeight)
            + " pixels, more than the largest frame drawn (" + std::to_string(m_frameLimit.maxSide)
            + " a side, " + std::to_string(m_frameLimit.maxPixels)
            + " in all): the page is drawn in its top-left "
            + sizeText(frame.physicalWidth, frame.physicalHeight)
            + " pixels while the window is that large");
    }
    m_frameMetrics = frame;
}

void WindowBinding::Impl::attachRoot(ViewRef application)
{
    // Each attach wraps the application in a new RootView. A second attach updates the existing
    // root in place instead of mounting another.
    auto rootView = make<detail::RootView>(std::move(application));
    if (m_root) {
        m_root->update(rootView);
    } else {
        auto root = std::make_unique<detail::RootElement>();
        try {
            root->mount(nullptr, *this, rootView);
        } catch (...) {
            // What was built leaves the tree before its memory goes.
            if (root->isMounted()) {
                root->unmount();
            }
            throw;
        }
        m_root = std::move(root);
        // The owner is set only after a successful mount, so a mount that throws leaves no owner
        // pointing at this Impl.
        m_root->rootRender().setOwner(this);
    }
    requestFrame();
}

void WindowBinding::Impl::scheduleBuild(detail::Element& element)
{
    // An element updated by its parent after it was marked stays listed (its mark spent);
    // marked again, it needs no second entry. Nothing is built while the tree comes down.
    if (element.inDirtyList || m_tearingDown) {
        return;
    }
    element.inDirtyList = true;
    m_dirty.push_back(&element);
    // The build phase takes marks made during it; a mark from layout or paint (or between
    // frames) needs a frame of its own.
    if (!m_inBuildPhase) {
        requestFrame();
    }
}

void WindowBinding::Impl::unscheduleBuild(detail::Element& element)
{
    // Every occurrence is removed and the flag is cleared, so a later mark can list the element
    // again.
    m_dirty.erase(std::remove(m_dirty.begin(), m_dirty.end(), &element), m_dirty.end());
    element.inDirtyList = false;
}

void WindowBinding::Impl::setTitle(const std::string& title)
{
    m_title = title;
    // The title is part of the semantics tree, so the next drawFrame collects the tree again even
    // without a layout.
    m_semanticsStale = true;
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
    // Requests coalesce: until drawFrame clears the flag, further requests neither wake the host
    // nor make another frame.
    if (m_frameRequested) {
        return;
    }
    m_frameRequested = true;
    wakeHost();
}

void WindowBinding::Impl::wakeHost()
{
    // m_hostWoken is cleared only by runTasks and drawFrame, so the host is woken at most once
    // between its turns.
    if (m_hostWoken || m_tearingDown) {
        return;
    }
    m_hostWoken = true;
    m_host.wake();
}

WindowBinding::Impl::WakeForWhatRemains::~WakeForWhatRemains()
{
    // This destructor runs on a normal return and when a task or build throws. Either way, tasks
    // left queued or a frame still requested wake the host again.
    if (!impl.m_tasks.empty() || impl.m_frameRequested) {
        impl.wakeHost();
    }
}

void WindowBinding::Impl::postTask(std::function<void()> task)
{
    m_tasks.push_back(std::move(task));
    wakeHost();
}

int WindowBinding::Impl::runTasks()
{
    m_hostWoken = false;
    // Whatever waits when this returns, by a throw or not, the host hears of again.
    const WakeForWhatRemains wakeForWhatRemains { *this };
    int ran = 0;
    // The count is the queue size at the start. Tasks queued by running tasks wait for the next
    // call, and the empty() check ends the loop early if the queue drains first.
    for (auto count = m_tasks.size(); count > 0 && !m_tasks.empty(); --count) {
        // The task leaves the queue before it runs, so if it throws it is not run again and the
        // tasks behind it stay queued.
        auto task = std::move(m_tasks.front());
        m_tasks.pop_front();
        ++ran;
        task();
    }
    return ran;
}

void WindowBinding::Impl::buildDirtyElements()
{
    m_inBuildPhase = true;
    struct EndOfBuildPhase {
        bool& flag;
        ~EndOfBuildPhase() { flag = false; }
    } endOfBuildPhase { m_inBuildPhase };
    // Shallowest first: rebuilding an element updates the dirty elements below it too, which
    // then leave the list without building twice.
    while (!m_dirty.empty()) {
        // Each round picks the shallowest element, the first listed among equal depths. Rebuilding
        // it may update deeper dirty elements, which later call rebuildIfDirty and find nothing
        // left to do.
        const auto next = std::min_element(
            m_dirty.begin(), m_dirty.end(), [](const detail::Element* a, const detail::Element* b) {
                return a->depth() < b->depth();
            });
        detail::Element* element = *next;
        m_dirty.erase(next);
        // The flag is cleared before the rebuild, so a mark made during it lists the element again
        // and it is built in this same phase.
        element->inDirtyList = false;
        element->rebuildIfDirty();
    }
}

bool WindowBinding::Impl::drawFrame()
{
    // A frame is counted even when no root is attached yet.
    ++m_stats.frames;
    // Both flags are cleared at the start, so requests made during the frame, for example marks
    // from layout or paint, ask for another frame. The guard below then wakes the host for it.
    m_frameRequested = false;
    m_hostWoken = false;
    const WakeForWhatRemains wakeForWhatRemains { *this };
    if (!m_root) {
        return false;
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

    const WindowMetrics& frame = m_frameMetrics;
    bool repaint = false;
    if (m_surface.width() != frame.physicalWidth || m_surface.height() != frame.physicalHeight) {
        if (!allocateSurface()) {
            // When allocation fails, the frame stops before layout and paint, and the surface
            // keeps its last pixels.
            return false;
        }
        repaint = true;
    }
    RootRender& root = m_root->rootRender();
    root.setLogicalSize({ frame.logicalWidth(), frame.logicalHeight() });
    // A new surface, a render tree asking for paint, or a scale different from the one last
    // painted each forces a repaint, even if layout does not run.
    repaint = repaint || root.needsPaint() || m_paintedScale != frame.scale;
    // Layout running means repainting everything and collecting the semantics again, since
    // rectangles may have moved.
    if (root.layoutTree()) {
        ++m_stats.layouts;
        repaint = true;
        m_semanticsStale = true;
    }
    if (m_semanticsStale) {
        updateSemantics();
    }
    if (repaint) {
        Canvas canvas(m_surface);
        root.paintTree(canvas, frame.scale);
        m_paintedScale = frame.scale;
        ++m_stats.paints;
    }
    return repaint;
}

void WindowBinding::Impl::updateSemantics()
{
    m_semanticsStale = false;
    const RootRender& root = m_root->rootRender();
    auto tree = std::make_shared<const SemanticsTree>(
        detail::collectSemantics(root, m_title, root.logicalSize()));
    // An equal tree is dropped: the host is not told, and the pointer it holds stays current.
    if (m_semantics && *m_semantics == *tree) {
        return;
    }
    m_semantics = std::move(tree);
    m_host.semanticsChanged(m_semantics);
}

void WindowBinding::Impl::setPixelMemory(PixelMemory* memory)
{
    // Whatever the previous surface held is dropped here. The requested frame makes the next
    // drawFrame fill the new surface.
    m_surface = memory ? Surface(*memory) : Surface();
    requestFrame();
}

bool WindowBinding::Impl::allocateSurface()
{
    const WindowMetrics& frame = m_frameMetrics;
    try {
        // Unfilled: the root clears it first unless the page covers every pixel.
        m_surface.resize(frame.physicalWidth, frame.physicalHeight);
        return true;
    } catch (const std::bad_alloc&) {
        // The surface keeps its last frame; a size the machine can serve draws again.
        if (!m_reportedAllocation) {
            m_reportedAllocation = true;
            reportFrameProblem("warning: out of memory for a frame of "
                + sizeText(frame.physicalWidth, frame.physicalHeight)
                + " pixels: the window shows its last frame until it is made smaller");
        }
        return false;
    }
}

void WindowBinding::Impl::dispatchPointer(const PointerEvent& event)
{
    // Leave events are not dispatched, and nothing is dispatched before the root is attached.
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
    // The handlers run in the order of hits.path, from the copies taken above, after hit-testing
    // has finished.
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
    // Every key handler in the render tree gets each key event, in pre-order.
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

WindowBinding::WindowBinding(
    WindowHost& host, const WindowMetrics& metrics, const DesktopSettings& settings)
    : m_impl(std::make_unique<Impl>(host, metrics, settings))
{
    // Registration happens on construction, so the newest live binding becomes current().
    liveBindings().push_back(this);
}

WindowBinding::~WindowBinding()
{
    auto& bindings = liveBindings();
    // The binding is removed wherever it sits in the list, so current() falls back to the newest
    // of those still alive.
    bindings.erase(std::remove(bindings.begin(), bindings.end(), this), bindings.end());
}

WindowBinding* WindowBinding::current()
{
    const auto& bindings = liveBindings();
    return bindings.empty() ? nullptr : bindings.back();
}

void WindowBinding::setMetrics(const WindowMetrics& metrics) { m_impl->setMetrics(metrics); }
const WindowMetrics& WindowBinding::metrics() const { return m_impl->metrics(); }
void WindowBinding::setDesktopSettings(const DesktopSettings& settings)
{
    m_impl->setDesktopSettings(settings);
}
const DesktopSettings& WindowBinding::desktopSettings() const { return m_impl->desktopSettings(); }
void WindowBinding::dispatchPointer(const PointerEvent& event) { m_impl->dispatchPointer(event); }
void WindowBinding::dispatchKey(const KeyEvent& event) { m_impl->dispatchKey(event); }
bool WindowBinding::needsFrame() const { return m_impl->needsFrame(); }
void WindowBinding::requestFrame() { m_impl->requestFrame(); }
void WindowBinding::postTask(std::function<void()> task) { m_impl->postTask(std::move(task)); }
int WindowBinding::runTasks() { return m_impl->runTasks(); }
int WindowBinding::pendingTasks() const { return m_impl->pendingTasks(); }
int WindowBinding::runStartupTasks()
{
    // Each turn runs only the tasks queued before it, so chains of queued tasks take one turn per
    // link, up to startupTaskTurns turns.
    for (int turn = 0; turn < startupTaskTurns && pendingTasks() > 0; ++turn)
        runTasks();
    const int waiting = pendingTasks();
    if (waiting > 0) {
        // This warning prints on every call that ends with tasks still queued, not once per
        // binding.
        reportFrameProblem("warning: the start-up tasks were still queueing more after "
            + std::to_string(startupTaskTurns)
            + " turns: the window is shown now, and they go on running from its loop");
    }
    return waiting;
}
void WindowBinding::setFrameLimit(const FrameLimit& limit) { m_impl->setFrameLimit(limit); }
bool WindowBinding::drawFrame() { return m_impl->drawFrame(); }
const Surface& WindowBinding::surface() const { return m_impl->surface(); }
void WindowBinding::setPixelMemory(PixelMemory* memory) { m_impl->setPixelMemory(memory); }
const std::string& WindowBinding::title() const { return m_impl->title(); }
const std::shared_ptr<const SemanticsTree>& WindowBinding::semantics() const
{
    return m_impl->semantics();
}
const FrameStats& WindowBinding::stats() const { return m_impl->stats(); }
std::string WindowBinding::dumpElementTree() const { return m_impl->dumpElementTree(); }
std::string WindowBinding::dumpRenderTree() const { return m_impl->dumpRenderTree(); }

} // namespace ui
