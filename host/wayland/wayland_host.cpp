// The Wayland host's globals, surface, frames and event loop.
#include "host/wayland/wayland_host.h"

#include "host/wayland/libdecor_toplevel.h"
#include "host/wayland/protocols/fractional-scale-v1-client-protocol.h"
#include "host/wayland/protocols/viewporter-client-protocol.h"
#include "host/wayland/protocols/xdg-decoration-unstable-v1-client-protocol.h"
#include "host/wayland/protocols/xdg-shell-client-protocol.h"
#include "host/wayland/wayland_connection.h"
#include "host/wayland/xdg_toplevel_role.h"
#include "program_name.h"
#include "ui/format/utf8.h"
#include "ui/view/window_metrics.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <span>
#include <stdexcept>
#include <system_error>
#include <wayland-client.h>

namespace host {
namespace {

/// A caption longer than this is cut (at a character's boundary): a Wayland message holds 4 KB.
constexpr std::size_t longestTitle = 1024;

/// The caption as the window's own text draws it: ill-formed bytes replaced (a protocol string
/// is UTF-8), then cut.
std::string cutTitle(const std::string& title)
{
    return std::string(ui::truncateUtf8(ui::makeValidUtf8(title), longestTitle));
}

} // namespace

struct WaylandHost::Callbacks {
    static void global(
        void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
    {
        static_cast<WaylandHost*>(data)->bindGlobal(registry, name, interface, version);
    }
    static void globalRemove(void* data, wl_registry* registry, uint32_t name)
    {
        (void)registry;
        static_cast<WaylandHost*>(data)->removeGlobal(name);
    }

    static void ping(void* data, xdg_wm_base* wmBase, uint32_t serial)
    {
        (void)data;
        xdg_wm_base_pong(wmBase, serial);
    }

    static void outputGeometry(void*, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
        const char*, const char*, int32_t)
    {
    }
    static void outputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) { }
    // Each output's events come with the output itself as their data.
    static void outputDone(void* data, wl_output* proxy)
    {
        (void)proxy;
        auto& output = *static_cast<Output*>(data);
        output.scale = output.pendingScale;
        output.host->updateScale();
    }
    static void outputScale(void* data, wl_output* proxy, int32_t factor)
    {
        (void)proxy;
        static_cast<Output*>(data)->pendingScale = factor;
    }
    static void outputName(void*, wl_output*, const char*) { }
    static void outputDescription(void*, wl_output*, const char*) { }

    static void surfaceEnter(void* data, wl_surface* surface, wl_output* output)
    {
        (void)surface;
        auto& host = *static_cast<WaylandHost*>(data);
        if (std::find(host.m_enteredOutputs.begin(), host.m_enteredOutputs.end(), output)
            == host.m_enteredOutputs.end())
            host.m_enteredOutputs.push_back(output);
        host.updateScale();
    }
    static void surfaceLeave(void* data, wl_surface* surface, wl_output* output)
    {
        (void)surface;
        auto& host = *static_cast<WaylandHost*>(data);
        std::erase(host.m_enteredOutputs, output);
        host.updateScale();
    }

    static void preferredScale(void* data, wp_fractional_scale_v1* scale, uint32_t value)
    {
        (void)scale;
        auto& host = *static_cast<WaylandHost*>(data);
        host.m_preferred120ths = static_cast<int>(std::min(value, uint32_t { INT_MAX }));
        host.updateScale();
    }

    static void frameDone(void* data, wl_callback* callback, uint32_t time)
    {
        (void)time;
        auto& host = *static_cast<WaylandHost*>(data);
        wl_callback_destroy(callback);
        if (host.m_frameCallback == callback)
            host.m_frameCallback = nullptr;
    }
};

namespace {

const wl_registry_listener registryListener
    = { WaylandHost::Callbacks::global, WaylandHost::Callbacks::globalRemove };
const xdg_wm_base_listener wmBaseListener = { WaylandHost::Callbacks::ping };
const wl_output_listener outputListener
    = { WaylandHost::Callbacks::outputGeometry, WaylandHost::Callbacks::outputMode,
          WaylandHost::Callbacks::outputDone, WaylandHost::Callbacks::outputScale,
          WaylandHost::Callbacks::outputName, WaylandHost::Callbacks::outputDescription };
const wl_surface_listener surfaceListener
    = { WaylandHost::Callbacks::surfaceEnter, WaylandHost::Callbacks::surfaceLeave };
const wp_fractional_scale_v1_listener fractionalScaleListener
    = { WaylandHost::Callbacks::preferredScale };
const wl_callback_listener frameListener = { WaylandHost::Callbacks::frameDone };

template <typename Proxy>
Proxy* bind(wl_registry* registry, uint32_t name, const wl_interface& interface, uint32_t version)
{
    return static_cast<Proxy*>(wl_registry_bind(registry, name, &interface, version));
}

} // namespace

WaylandHost::WaylandHost(WaylandConnection& connection)
    : m_connection(connection)
    , m_desktop(*this, ui::programName)
{
    m_registry = wl_display_get_registry(m_connection.display());
    wl_registry_add_listener(m_registry, &registryListener, this);
    m_connection.roundTrip("reading the compositor's globals");
    const auto missing = [this](const char* what) {
        throw std::runtime_error("the Wayland compositor \"" + m_connection.name() + "\" offers no "
            + what + ", which this program needs: run it on a compositor "
            + "that has it, or on X11 (with WAYLAND_DISPLAY unset and DISPLAY set)");
    };
    if (m_compositor == nullptr)
        missing("wl_compositor of version 4 or later");
    if (m_shm == nullptr)
        missing("wl_shm");
    if (m_wmBase == nullptr)
        missing("xdg_wm_base (xdg-shell)");
    // The outputs' scales come before the first configure, which the first frame waits for:
    // no round trip of their own.
    createSurface();
    m_logical
        = { static_cast<int>(ui::defaultWindowWidth), static_cast<int>(ui::defaultWindowHeight) };
    m_scale = chooseBufferScale(std::nullopt, {});
    const auto metrics
        = ui::WindowMetrics::fromLogical(m_logical.width, m_logical.height, m_scale.scale);
    m_desktop.setScale(metrics.scale);
    m_buffers = std::make_unique<ShmBuffers>(m_shm);
    m_binding = std::make_unique<ui::WindowBinding>(*this, metrics);
    m_paintSlot = m_buffers->freeSlot(nullptr);
    m_binding->setPixelMemory(m_paintSlot);

    for (const auto& [name, version] : m_seatsToBind)
        addSeat(name, version);
    m_seatsToBind.clear();
    // The compositor hears of the window now and configures it while the application builds
    // its first views; meanwhile the memory of the first frame is made ready for its size.
    wl_display_flush(m_connection.display());
    try {
        m_paintSlot->reserve(static_cast<std::size_t>(metrics.physicalWidth)
            * static_cast<std::size_t>(metrics.physicalHeight));
    } catch (const std::bad_alloc&) {
        // The first frame asks again, and reports it.
    }
}

WaylandHost::~WaylandHost()
{
    m_binding.reset();
    m_seats.clear();
    m_toplevel.reset();
    if (m_viewport != nullptr)
        wp_viewport_destroy(m_viewport);
    if (m_fractionalScale != nullptr)
        wp_fractional_scale_v1_destroy(m_fractionalScale);
    if (m_frameCallback != nullptr)
        wl_callback_destroy(m_frameCallback);
    if (m_surface != nullptr)
        wl_surface_destroy(m_surface);
    m_buffers.reset();
    for (const auto& output : m_outputs) {
        if (wl_output_get_version(output->proxy) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
            wl_output_release(output->proxy);
        else
            wl_output_destroy(output->proxy);
    }
    if (m_viewporter != nullptr)
        wp_viewporter_destroy(m_viewporter);
    if (m_fractionalManager != nullptr)
        wp_fractional_scale_manager_v1_destroy(m_fractionalManager);
    if (m_decorationManager != nullptr)
        zxdg_decoration_manager_v1_destroy(m_decorationManager);
    if (m_wmBase != nullptr)
        xdg_wm_base_destroy(m_wmBase);
    if (m_shm != nullptr)
        wl_shm_destroy(m_shm);
    if (m_compositor != nullptr)
        wl_compositor_destroy(m_compositor);
    wl_registry_destroy(m_registry);
    wl_display_flush(m_connection.display());
}

void WaylandHost::bindGlobal(
    wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    const std::string_view which = interface;
    if (which == wl_compositor_interface.name && version >= 4 && m_compositor == nullptr) {
        m_compositor = bind<wl_compositor>(registry, name, wl_compositor_interface, 4);
    } else if (which == wl_shm_interface.name && m_shm == nullptr) {
        m_shm = bind<wl_shm>(registry, name, wl_shm_interface, 1);
    } else if (which == xdg_wm_base_interface.name && m_wmBase == nullptr) {
        // Up to 3: the events of later versions (bounds, capabilities) mean nothing here.
        m_wmBase = bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, std::min(version, 3u));
        xdg_wm_base_add_listener(m_wmBase, &wmBaseListener, this);
    } else if (which == zxdg_decoration_manager_v1_interface.name
        && m_decorationManager == nullptr) {
        m_decorationManager = bind<zxdg_decoration_manager_v1>(
            registry, name, zxdg_decoration_manager_v1_interface, 1);
    } else if (which == wp_fractional_scale_manager_v1_interface.name
        && m_fractionalManager == nullptr) {
        m_fractionalManager = bind<wp_fractional_scale_manager_v1>(
            registry, name, wp_fractional_scale_manager_v1_interface, 1);
    } else if (which == wp_viewporter_interface.name && m_viewporter == nullptr) {
        m_viewporter = bind<wp_viewporter>(registry, name, wp_viewporter_interface, 1);
    } else if (which == wl_output_interface.name) {
        auto output = std::make_unique<Output>();
        output->host = this;
        output->name = name;
        output->proxy = bind<wl_output>(registry, name, wl_output_interface, std::min(version, 3u));
        wl_output_add_listener(output->proxy, &outputListener, output.get());
        m_outputs.push_back(std::move(output));
    } else if (which == wl_seat_interface.name) {
        // Input needs the surface to tell its own events from others'.
        if (m_surface == nullptr)
            m_seatsToBind.emplace_back(name, version);
        else
            addSeat(name, version);
    }
}

void WaylandHost::removeGlobal(uint32_t name)
{
    m_seats.erase(name);
    const auto output = std::find_if(m_outputs.begin(), m_outputs.end(),
        [name](const auto& candidate) { return candidate->name == name; });
    if (output == m_outputs.end())
        return;
    std::erase(m_enteredOutputs, (*output)->proxy);
    if (wl_output_get_version((*output)->proxy) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release((*output)->proxy);
    else
        wl_output_destroy((*output)->proxy);
    m_outputs.erase(output);
    updateScale();
}

void WaylandHost::addSeat(uint32_t name, uint32_t version)
{
    auto* seat = bind<wl_seat>(m_registry, name, wl_seat_interface, std::min(version, 7u));
    SeatEvents& events = *this;
    m_seats[name] = std::make_unique<SeatInput>(seat, m_surface, events);
}

void WaylandHost::createSurface()
{
    m_surface = wl_compositor_create_surface(m_compositor);
    wl_surface_add_listener(m_surface, &surfaceListener, this);
    if (m_fractionalManager != nullptr && m_viewporter != nullptr) {
        m_fractionalScale
            = wp_fractional_scale_manager_v1_get_fractional_scale(m_fractionalManager, m_surface);
        wp_fractional_scale_v1_add_listener(m_fractionalScale, &fractionalScaleListener, this);
        m_viewport = wp_viewporter_get_viewport(m_viewporter, m_surface);
    }
    // The compositor draws the frame where it offers to; libdecor draws it where it does not.
    ToplevelEvents& events = *this;
    if (m_decorationManager == nullptr)
        m_toplevel = makeLibdecorToplevel(
            m_connection.display(), m_surface, events, ui::appId, ui::programName);
    if (!m_toplevel)
        m_toplevel = std::make_unique<XdgToplevelRole>(
            m_wmBase, m_decorationManager, m_surface, events, ui::appId);
}

std::vector<int> WaylandHost::enteredOutputScales() const
{
    std::vector<int> scales;
    for (const auto& output : m_outputs) {
        const bool entered
            = std::find(m_enteredOutputs.begin(), m_enteredOutputs.end(), output->proxy)
            != m_enteredOutputs.end();
        if (entered)
            scales.push_back(output->scale);
    }
    return scales;
}

void WaylandHost::updateScale()
{
    // A surface on no output yet is drawn at the outputs' largest scale, the one it most
    // likely lands on: where they all share it, its first frame needs no second one.
    auto scales = enteredOutputScales();
    if (scales.empty()) {
        for (const auto& output : m_outputs)
            scales.push_back(output->scale);
    }
    const auto scale = chooseBufferScale(m_preferred120ths, scales);
    if (scale == m_scale)
        return;
    m_scale = scale;
    m_metricsChanged = true;
}

void WaylandHost::wake()
{
    // Nothing to do: the loop asks the binding for work before it sleeps, and this is only
    // ever called from the loop's own thread.
}

void WaylandHost::setTitle(const std::string& title) { m_toplevel->setTitle(cutTitle(title)); }

void WaylandHost::semanticsChanged(const std::shared_ptr<const ui::SemanticsTree>& tree)
{
    m_desktop.setSemantics(tree);
}

const char* WaylandHost::decorations() const { return m_toplevel->decorations(); }

LogicalSize WaylandHost::configured(std::optional<LogicalSize> suggested)
{
    ++m_stats.configures;
    if (suggested)
        m_logical = *suggested;
    m_configured = true;
    m_metricsChanged = true;
    return m_logical;
}

void WaylandHost::closeRequested() { m_closed = true; }

void WaylandHost::pointer(const ui::PointerEvent& event) { m_binding->dispatchPointer(event); }

void WaylandHost::key(const ui::KeyEvent& event) { m_binding->dispatchKey(event); }

void WaylandHost::activated(bool active) { m_desktop.setActive(active); }

void WaylandHost::keyboardFocus(bool focused)
{
    // The compositor's activated state says which window is the active one: a seat without a
    // keyboard has an active window too.
    (void)focused;
}

std::optional<ScreenPoint> WaylandHost::screenOrigin()
{
    // A Wayland client is never told where its window is.
    return std::nullopt;
}

void WaylandHost::applyPendingChanges()
{
    if (!m_metricsChanged)
        return;
    m_metricsChanged = false;
    const auto metrics
        = ui::WindowMetrics::fromLogical(m_logical.width, m_logical.height, m_scale.scale);
    m_desktop.setScale(metrics.scale);
    m_binding->setMetrics(metrics);
}

bool WaylandHost::canDraw() const
{
    // Nothing before the first configure; one frame per frame callback.
    return m_configured && m_binding->needsFrame() && m_frameCallback == nullptr;
}

void WaylandHost::drawFrameIfDue()
{
    if (!canDraw())
        return;
    // Never into a buffer the compositor holds: the other one, or wait for a release.
    ShmSlot* slot = m_buffers->freeSlot(m_paintSlot);
    if (slot == nullptr)
        return;
    if (slot != m_paintSlot) {
        m_binding->setPixelMemory(slot);
        m_paintSlot = slot;
    }
    const bool repainted = m_binding->drawFrame();
    const ui::Surface& frame = m_binding->surface();
    // A frame that repainted nothing (an appearance the page ignores, memory that could not be
    // had) is what the window shows already.
    if (frame.empty() || (m_frameCommitted && !repainted))
        return;
    // Only a frame in the slot's memory can be shown from it.
    if (frame.memory() != m_paintSlot)
        return;
    wl_surface_attach(m_surface, m_paintSlot->buffer(frame.width(), frame.height()), 0, 0);
    const auto& metrics = m_binding->metrics();
    if (m_viewport != nullptr) {
        // The buffer's physical pixels onto the logical size; a frame cut down to the largest
        // drawn covers its own part.
        int width = m_logical.width;
        int height = m_logical.height;
        if (frame.width() != metrics.physicalWidth || frame.height() != metrics.physicalHeight) {
            width = std::max(1, static_cast<int>(std::lround(frame.width() / metrics.scale)));
            height = std::max(1, static_cast<int>(std::lround(frame.height() / metrics.scale)));
        }
        wp_viewport_set_destination(m_viewport, width, height);
    }
    wl_surface_set_buffer_scale(
        m_surface, declaredBufferScale(m_scale, frame.width(), frame.height()));
    wl_surface_damage_buffer(m_surface, 0, 0, INT32_MAX, INT32_MAX);
    m_frameCallback = wl_surface_frame(m_surface);
    wl_callback_add_listener(m_frameCallback, &frameListener, this);
    wl_surface_commit(m_surface);
    m_paintSlot->markHeld();
    m_frameCommitted = true;
    ++m_stats.commits;
}

bool WaylandHost::hasWork() const
{
    if (m_closed || m_binding->pendingTasks() > 0 || m_metricsChanged)
        return true;
    // A frame that waits for a frame callback or a buffer's release is no reason to stay
    // awake: the event wakes the loop.
    return canDraw() && m_buffers->hasFreeSlot();
}

void WaylandHost::run()
{
    // The first frame shows the page: the start-up tasks (and those they queue) run first.
    m_binding->runStartupTasks();
    while (!m_closed) {
        dispatchPending();
        if (m_closed)
            break;
        applyPendingChanges();
        m_binding->runTasks();
        drawFrameIfDue();
        const int sendError = sendRequests();
        if (sendError != 0 && sendError != EAGAIN && sendError != EPIPE)
            throwSendFailure(sendError);
        // The desktop's buses wait until the first frame is committed: they cost it nothing.
        if (m_frameCommitted && !m_desktopStarted)
            connectDesktop();
        // Once the compositor takes no more requests, reading is all that is left to do.
        if (!m_sendRefused && hasWork())
            continue;
        waitForEvents();
    }
}

void WaylandHost::dispatchPending()
{
    if (wl_display_dispatch_pending(m_connection.display()) < 0)
        m_connection.throwIfFailed("handling the compositor's events");
    // What failed inside the dispatch could not leave through libwayland's C frames.
    m_toplevel->throwPendingFailure();
    // The frame before the one shown, once released, is memory nothing needs.
    if (m_frameCommitted)
        m_buffers->dropIdle(m_paintSlot);
}

void WaylandHost::waitForEvents()
{
    wl_display* display = m_connection.display();
    while (wl_display_prepare_read(display) != 0)
        dispatchPending();
    // What was just dispatched may have brought work.
    if (!m_sendRefused && hasWork()) {
        wl_display_cancel_read(display);
        return;
    }
    // Every way out from here ends the read prepared above, by reading or by cancelling it: a
    // read of events with none prepared waits for ever.
    const int sendError = sendRequests();
    if (sendError != 0 && sendError != EAGAIN && sendError != EPIPE) {
        wl_display_cancel_read(display);
        throwSendFailure(sendError);
    }
    // After a refused send there is nothing to wait to send: only the compositor's last
    // events, and the end of the connection, are left to read.
    const bool waitToSend = sendError == EAGAIN && !m_sendRefused;
    const short wanted = static_cast<short>(POLLIN | (waitToSend ? POLLOUT : 0));
    m_pollDescriptors.assign(1, pollfd { wl_display_get_fd(display), wanted, 0 });
    const int timeout = m_desktop.addPollDescriptors(m_pollDescriptors);
    if (poll(m_pollDescriptors.data(), m_pollDescriptors.size(), timeout) < 0) {
        const int code = errno;
        wl_display_cancel_read(display);
        if (code == EINTR)
            return;
        throw std::system_error(code, std::generic_category(),
            "waiting for the Wayland compositor's events failed (poll, errno "
                + std::to_string(code) + ")");
    }
    const short ready = m_pollDescriptors.front().revents;
    if ((ready & (POLLIN | POLLERR | POLLHUP)) != 0) {
        if (wl_display_read_events(display) < 0)
            m_connection.throwIfFailed("reading the compositor's events");
    } else {
        wl_display_cancel_read(display);
    }
    dispatchPending();
    m_desktop.handlePollResults(std::span(m_pollDescriptors).subspan(1));
}

int WaylandHost::sendRequests()
{
    errno = 0;
    if (wl_display_flush(m_connection.display()) >= 0)
        return 0;
    const int code = errno;
    // libwayland keeps the connection open when the compositor refuses a send (EPIPE), so that
    // what it said before it went (a protocol error) can still be read; the read that comes to
    // the end of the connection then fails, and says why.
    if (code == EPIPE)
        m_sendRefused = true;
    return code;
}

void WaylandHost::throwSendFailure(int code) const
{
    m_connection.throwIfFailed("sending requests");
    // libwayland marks every failure of a send but EAGAIN and EPIPE as the connection's: this
    // is for one it would not.
    throw std::system_error(code, std::generic_category(),
        "sending requests to the Wayland compositor \"" + m_connection.name() + "\" failed (errno "
            + std::to_string(code) + "): start the program again once the desktop is back");
}

void WaylandHost::connectDesktop()
{
    m_desktopStarted = true;
    // On Wayland the accessibility bus is the session bus's to name.
    m_desktop.connect(DesktopBusAddresses::announced());
}

} // namespace host
