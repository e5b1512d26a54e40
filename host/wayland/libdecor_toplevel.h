// The toplevel role on compositors that draw no frames around windows (GNOME's, weston):
// libdecor makes the surface a toplevel and draws its frame.
#pragma once

#include "host/wayland/toplevel.h"

#include <memory>
#include <string>

struct wl_display;
struct wl_surface;

namespace host {

/// The toplevel of `surface`, framed by libdecor, with the caption `title` and the application
/// id `appId`, mapped: its first configure arrives through the display's dispatch. nullptr
/// where libdecor cannot frame it (it is then the caller's to make an unframed one).
std::unique_ptr<Toplevel> makeLibdecorToplevel(wl_display* display, wl_surface* surface,
    ToplevelEvents& events, const std::string& appId, const std::string& title);

} // namespace host
