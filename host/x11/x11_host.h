// The X11 window host: one top-level window, its event loop, and the view layer's binding.
#pragma once

#include "host/linux/desktop_session.h"
#include "host/x11/keyboard_map.h"
#include "host/x11/surface_presenter.h"
#include "ui/view/window_binding.h"
#include "ui/view/window_host.h"

#include <X11/Xlib.h>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <vector>

namespace host {

/// One top-level window of ui::defaultWindowWidth × ui::defaultWindowHeight logical pixels (1280 ×
/// 720) at the desktop's scale (Xft.dpi), and the
/// loop that drives its view binding. When the desktop's scale changes, the window keeps its
/// physical size and its contents take the new scale (read from the first MiB of the root
/// window's resource database only, up to its last whole line: entries beyond are not seen).
/// Changes that keep coming (sizes, resources) hold a frame off for one turn of its loop at most.
/// Once its first frame is on screen it connects to the desktop's buses, where there are any
/// (DesktopSession): screen readers read its semantics, and the settings portal's light/dark
/// preference becomes its appearance. The portal's text-scaling factor is left alone: the
/// desktop has folded it into Xft.dpi already.
class X11Host final : public ui::WindowHost, private DesktopWindow {
public:
    /// Makes the window (not mapped yet) and its binding, which becomes the current one.
    /// Throws std::runtime_error when the server has no 24-bit TrueColor visual.
    X11Host(Display* display, SharedMemory sharedMemory);
    ~X11Host() override;
    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    void wake() override;
    void setTitle(const std::string& title) override;
    void semanticsChanged(const std::shared_ptr<const ui::SemanticsTree>& tree) override;

    ui::WindowBinding& binding() override { return *m_binding; }
    /// How many times the loop has read the root window's resources for a new scale.
    int resourceReads() const { return m_resourceReads; }
    /// The desktop's services: the settings portal's values, the screen readers.
    const DesktopSession& desktop() const { return m_desktop; }
    /// How the frames have been copied to the window.
    const CopyStats& copyStats() const { return m_presenter->copyStats(); }
    /// Whether the last frame was painted in the segment the server reads it from.
    bool paintsIntoSharedMemory() const;

    /// Runs the queued tasks and draws the first frame, maps the window (so that it appears
    /// showing that frame), then handles events until the window manager asks to close the
    /// window or another program destroys it. Between events it blocks on the connection.
    void run();

private:
    struct Atoms {
        Atom wmProtocols;
        Atom wmDeleteWindow;
        Atom netWmName;
        Atom netWmIconName;
        Atom netWmPid;
        Atom utf8String;
    };

    void createWindow(const ui::WindowMetrics& metrics);
    void setWindowProperties();
    /// Handles the events that have arrived; true when one of them closes the window or
    /// replaces its size or scale.
    bool handleQueuedEvents();
    void handleEvent(XEvent& event);
    void handleConfigure(const XConfigureEvent& event);
    void handlePointer(XEvent& event);
    void handleKey(XKeyEvent& event);
    void rereadScale();
    void applyPendingChanges();
    void drawFrameIfRequested();
    void showIfNeeded();
    void waitForEvents();
    bool hasWork() const;
    void handleFocus(const XFocusChangeEvent& event);
    void connectDesktop();
    std::string announcedAccessibilityBus();
    double toLogical(int physical) const;

    std::optional<ScreenPoint> screenOrigin() override;

    Display* m_display;
    int m_screen;
    Window m_root;
    Visual* m_visual = nullptr;
    Colormap m_colormap = 0;
    Window m_window = 0;
    Atoms m_atoms {};
    std::unique_ptr<SurfacePresenter> m_presenter;
    std::optional<std::pair<int, int>> m_pendingSize;
    bool m_resourcesChanged = false;
    std::optional<KeyboardMap> m_keyboard;
    bool m_needsShow = false;
    bool m_viewable = false;
    bool m_closed = false;
    bool m_windowDestroyed = false;
    int m_resourceReads = 0;
    bool m_frameShown = false;
    bool m_desktopStarted = false;
    bool m_frameDeferred = false;
    std::vector<pollfd> m_pollDescriptors;
    DesktopSession m_desktop;
    // Last, so that it goes first: the binding may still talk to its host while it ends.
    std::unique_ptr<ui::WindowBinding> m_binding;
};

} // namespace host
