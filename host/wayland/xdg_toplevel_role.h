// The toplevel role through xdg-shell alone, with the compositor drawing the frame where it
// offers to (xdg-decoration).
#pragma once

#include "host/wayland/toplevel.h"

#include <cstdint>
#include <optional>
#include <string>

struct wl_surface;
struct xdg_surface;
struct xdg_toplevel;
struct xdg_wm_base;
struct zxdg_decoration_manager_v1;
struct zxdg_toplevel_decoration_v1;

namespace host {

/// `surface` as an xdg toplevel with the application id `appId`, asking `decorations` (may be
/// null) for a frame drawn by the compositor. Commits the surface without a buffer, which
/// asks for the first configure.
class XdgToplevelRole final : public Toplevel {
public:
    XdgToplevelRole(xdg_wm_base* wmBase, zxdg_decoration_manager_v1* decorations,
        wl_surface* surface, ToplevelEvents& events, const std::string& appId);
    ~XdgToplevelRole() override;
    XdgToplevelRole(const XdgToplevelRole&) = delete;
    XdgToplevelRole& operator=(const XdgToplevelRole&) = delete;

    void setTitle(const std::string& title) override;
    const char* decorations() const override;

    struct Callbacks;

private:
    ToplevelEvents& m_events;
    xdg_surface* m_xdgSurface = nullptr;
    xdg_toplevel* m_toplevel = nullptr;
    zxdg_toplevel_decoration_v1* m_decoration = nullptr;
    std::optional<LogicalSize> m_pendingSize;
    bool m_pendingActive = false;
    bool m_serverSide = false;
};

} // namespace host
