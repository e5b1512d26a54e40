// The Wayland window host: one toplevel surface, its buffers, scale and input, and the loop
// that drives its view binding.
#pragma once

#include "host/linux/desktop_session.h"
#include "host/wayland/seat_input.h"
#include "host/wayland/shm_buffers.h"
#include "host/wayland/surface_scale.h"
#include "host/wayland/toplevel.h"
#include "ui/view/window_binding.h"
#include "ui/view/window_host.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

struct wl_callback;
struct wl_compositor;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_surface;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct wp_viewporter;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;

namespace host {

class WaylandConnection;

/// What the host saw, for the tests' stats line.
struct WaylandStats {
    int configures = 0;
    int commits = 0;
};

/// One toplevel window of ui::defaultWindowWidth × ui::defaultWindowHeight logical pixels
/// where the compositor leaves the size to it, else of the size it configures; drawn at the
/// compositor's preferred fractional scale where it has one, else at the integer scale of the
/// outputs it is on. Frames are painted straight into wl_shm buffers, never into one the
/// compositor holds, and paced by frame callbacks. Its first frame waits for the first
/// configure. Once that frame is committed it connects to the desktop's buses (DesktopSession).
class WaylandHost final : public ui::WindowHost,
                          private ToplevelEvents,
                          private SeatEvents,
                          private DesktopWindow {
public:
    /// Binds the compositor's globals, makes the surface and its role and the binding, which
    /// becomes the current one. Throws std::runtime_error when the compositor lacks what the
    /// window needs (wl_compositor 4, wl_shm, xdg_wm_base).
    explicit WaylandHost(WaylandConnection& connection);
    ~WaylandHost() override;
    WaylandHost(const WaylandHost&) = delete;
    WaylandHost& operator=(const WaylandHost&) = delete;

    void wake() override;
    void setTitle(const std::string& title) override;
    void semanticsChanged(const std::shared_ptr<const ui::SemanticsTree>& tree) override;

    ui::WindowBinding& binding() override { return *m_binding; }
    const WaylandStats& stats() const { return m_stats; }
    const char* decorations() const;
    LogicalSize logicalSize() const { return m_logical; }
    /// How many frames' memory the window holds (ShmBuffers::slotCount).
    int bufferSlots() const { return m_buffers->slotCount(); }

    /// Handles events and draws frames until the compositor closes the window. Between events
    /// it blocks on the connection (and the desktop's buses). Throws when the compositor goes.
    void run();

    struct Callbacks;

private:
    struct Output {
        WaylandHost* host = nullptr;
        wl_output* proxy = nullptr;
        uint32_t name = 0;
        int scale = 1;
        int pendingScale = 1;
    };

    void bindGlobal(wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    void removeGlobal(uint32_t name);
    void addSeat(uint32_t name, uint32_t version);
    void createSurface();
    void updateScale();
    void applyPendingChanges();
    void drawFrameIfDue();
    void dispatchPending();
    void waitForEvents();
    /// Flushes the requests queued: 0 when all went, else errno (EAGAIN: the socket is full for
    /// now; EPIPE: the compositor takes no more, and m_sendRefused is set).
    int sendRequests();
    /// Throws what a failed send (an errno other than EAGAIN and EPIPE) means for the window.
    [[noreturn]] void throwSendFailure(int code) const;
    bool hasWork() const;
    bool canDraw() const;
    void connectDesktop();
    std::vector<int> enteredOutputScales() const;

    LogicalSize configured(std::optional<LogicalSize> suggested) override;
    void activated(bool active) override;
    void closeRequested() override;
    void pointer(const ui::PointerEvent& event) override;
    void key(const ui::KeyEvent& event) override;
    void keyboardFocus(bool focused) override;
    std::optional<ScreenPoint> screenOrigin() override;

    WaylandConnection& m_connection;
    wl_registry* m_registry = nullptr;
    wl_compositor* m_compositor = nullptr;
    wl_shm* m_shm = nullptr;
    xdg_wm_base* m_wmBase = nullptr;
    zxdg_decoration_manager_v1* m_decorationManager = nullptr;
    wp_fractional_scale_manager_v1* m_fractionalManager = nullptr;
    wp_viewporter* m_viewporter = nullptr;
    std::vector<std::pair<uint32_t, uint32_t>> m_seatsToBind;
    std::map<uint32_t, std::unique_ptr<SeatInput>> m_seats;
    std::vector<std::unique_ptr<Output>> m_outputs;
    std::vector<wl_output*> m_enteredOutputs;

    wl_surface* m_surface = nullptr;
    wp_fractional_scale_v1* m_fractionalScale = nullptr;
    wp_viewport* m_viewport = nullptr;
    std::unique_ptr<Toplevel> m_toplevel;
    std::optional<int> m_preferred120ths;
    BufferScale m_scale;
    LogicalSize m_logical;
    bool m_configured = false;
    bool m_metricsChanged = false;
    bool m_closed = false;
    wl_callback* m_frameCallback = nullptr;
    std::unique_ptr<ShmBuffers> m_buffers;
    ShmSlot* m_paintSlot = nullptr;
    bool m_frameCommitted = false;
    bool m_desktopStarted = false;
    WaylandStats m_stats;
    // The compositor refused a send: it has gone, or stopped reading, and hears nothing more.
    bool m_sendRefused = false;
    std::vector<pollfd> m_pollDescriptors;
    DesktopSession m_desktop;
    // Last, so that it goes first: the binding may still talk to its host while it ends.
    std::unique_ptr<ui::WindowBinding> m_binding;
};

} // namespace host
