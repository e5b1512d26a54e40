// A Wayland surface's window role: the toplevel window that the compositor sizes, titles and
// closes, with the frame around it drawn by the compositor or by the client.
#pragma once

#include <optional>
#include <string>

namespace host {

/// A size in logical pixels: the compositor's surface coordinates.
struct LogicalSize {
    int width = 0;
    int height = 0;
    bool operator==(const LogicalSize&) const = default;
};

/// What a toplevel tells its window. Called from inside the display's dispatch, on the UI
/// thread.
class ToplevelEvents {
public:
    virtual ~ToplevelEvents() = default;
    /// The compositor's configure, already acknowledged: `suggested` is the size it asks for,
    /// nullopt where the size is the client's to choose. Returns the size the window will
    /// draw its next frame at (the role tells the compositor where it has to).
    virtual LogicalSize configured(std::optional<LogicalSize> suggested) = 0;
    /// Whether the compositor shows the window as the active one, told with each configure,
    /// before it.
    virtual void activated(bool active) { (void)active; }
    /// The compositor (or the frame's close button) asks the window to close.
    virtual void closeRequested() = 0;
};

/// The role of the window's wl_surface. Made after the surface, before its first buffer;
/// destroyed before the surface.
class Toplevel {
public:
    virtual ~Toplevel() = default;
    /// The caption, UTF-8.
    virtual void setTitle(const std::string& title) = 0;
    /// How the frame around the window is drawn: "server", "libdecor" or "none".
    virtual const char* decorations() const = 0;
    /// Throws what failed inside the display's dispatch since the last call, if anything. A
    /// role's callbacks run inside libwayland's C code, which an exception must not cross, so
    /// they keep it here (libdecor, too, reports its errors from inside the dispatch). The host
    /// calls this after each dispatch.
    virtual void throwPendingFailure() { }
};

} // namespace host
