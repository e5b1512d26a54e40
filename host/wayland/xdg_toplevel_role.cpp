// xdg_surface and xdg_toplevel: configure, acknowledge, close; and the decoration's mode.
#include "host/wayland/xdg_toplevel_role.h"

#include "host/wayland/protocols/xdg-decoration-unstable-v1-client-protocol.h"
#include "host/wayland/protocols/xdg-shell-client-protocol.h"

#include <wayland-client.h>

namespace host {

// The listener functions for the role's three objects; each gets the role back as `data`, which
// the constructor registers as `this`.
struct XdgToplevelRole::Callbacks {
    static void surfaceConfigure(void* data, xdg_surface* surface, uint32_t serial)
    {
        auto& role = *static_cast<XdgToplevelRole*>(data);
        // Acknowledged before anything is drawn: the next commit carries the new size.
        xdg_surface_ack_configure(surface, serial);
        // The size and activation gathered by toplevelConfigure since the last surface configure
        // are taken here; the size is cleared so that a later surface configure with no toplevel
        // configure before it passes no size.
        const auto size = role.m_pendingSize;
        role.m_pendingSize.reset();
        // Activation goes first, so the host already knows this configure's state when it handles
        // the size.
        role.m_events.activated(role.m_pendingActive);
        role.m_events.configured(size);
    }

    static void toplevelConfigure(
        void* data, xdg_toplevel* toplevel, int32_t width, int32_t height, wl_array* states)
    {
        (void)toplevel;
        auto& role = *static_cast<XdgToplevelRole*>(data);
        // Each toplevel configure carries its whole list of states, so the window is inactive
        // unless this list names activated.
        role.m_pendingActive = false;
        const auto* state = static_cast<const uint32_t*>(states->data);
        // The wl_array's size is in bytes and each state is a uint32_t: 8 bytes hold two states.
        for (std::size_t i = 0; i < states->size / sizeof(uint32_t); ++i) {
            if (state[i] == XDG_TOPLEVEL_STATE_ACTIVATED)
                role.m_pendingActive = true;
        }
        // 0 (or nonsense) on either side leaves the size to the client.
        if (width > 0 && height > 0)
            role.m_pendingSize = LogicalSize { width, height };
        else
            role.m_pendingSize.reset();
    }

    // The close is only passed on; the role and its objects stay until the host destroys them.
    static void toplevelClose(void* data, xdg_toplevel* toplevel)
    {
        (void)toplevel;
        static_cast<XdgToplevelRole*>(data)->m_events.closeRequested();
    }

    static void decorationConfigure(
        void* data, zxdg_toplevel_decoration_v1* decoration, uint32_t mode)
    {
        (void)decoration;
        // Any other mode (client side) means the compositor draws no frame, and decorations() then
        // reports "none".
        static_cast<XdgToplevelRole*>(data)->m_serverSide
            = mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE;
    }
};

namespace {

const xdg_surface_listener surfaceListener = { XdgToplevelRole::Callbacks::surfaceConfigure };
// Bound at most at version 3: the bounds and capabilities events of later ones never come.
const xdg_toplevel_listener toplevelListener = { XdgToplevelRole::Callbacks::toplevelConfigure,
    XdgToplevelRole::Callbacks::toplevelClose, nullptr, nullptr };
const zxdg_toplevel_decoration_v1_listener decorationListener
    = { XdgToplevelRole::Callbacks::decorationConfigure };

} // namespace

// Each listener is added right after its object is made, before the commit below, so the first
// configure finds it.
XdgToplevelRole::XdgToplevelRole(xdg_wm_base* wmBase, zxdg_decoration_manager_v1* decorations,
    wl_surface* surface, ToplevelEvents& events, const std::string& appId)
    : m_events(events)
{
    m_xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, surface);
    xdg_surface_add_listener(m_xdgSurface, &surfaceListener, this);
    m_toplevel = xdg_surface_get_toplevel(m_xdgSurface);
    xdg_toplevel_add_listener(m_toplevel, &toplevelListener, this);
    xdg_toplevel_set_app_id(m_toplevel, appId.c_str());
    // Without a decoration manager m_serverSide stays false and decorations() reports "none".
    if (decorations != nullptr) {
        m_decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(decorations, m_toplevel);
        zxdg_toplevel_decoration_v1_add_listener(m_decoration, &decorationListener, this);
        zxdg_toplevel_decoration_v1_set_mode(
            m_decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
        // Until the compositor says otherwise, the frame is its own.
        m_serverSide = true;
    }
    // The role is set before this commit; a commit with no buffer asks the compositor for the
    // first configure.
    wl_surface_commit(surface);
}

// Destroyed in reverse order of creation: the protocols require the decoration to go before its
// toplevel and the toplevel before its xdg_surface.
XdgToplevelRole::~XdgToplevelRole()
{
    if (m_decoration != nullptr)
        zxdg_toplevel_decoration_v1_destroy(m_decoration);
    xdg_toplevel_destroy(m_toplevel);
    xdg_surface_destroy(m_xdgSurface);
}

void XdgToplevelRole::setTitle(const std::string& title)
{
    xdg_toplevel_set_title(m_toplevel, title.c_str());
}

// "server" only while the last mode the compositor sent, or the one asked for before any came, is
// server side.
const char* XdgToplevelRole::decorations() const { return m_serverSide ? "server" : "none"; }

} // namespace host
