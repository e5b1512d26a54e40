// The application's window on Windows: the view layer's host, its messages and its loop.
#pragma once

#include "host/win32/dark_caption.h"
#include "host/win32/restart_registration.h"
#include "ui/view/window_binding.h"
#include "ui/view/window_host.h"
#include "ui/view/window_metrics.h"

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <windows.h>

namespace host {

class DibPixelMemory;
class SettingsWatch;
class UiaBridge;

/// Scale (physical pixels per logical pixel) for a monitor's DPI: DPI ÷ 96, kept within the
/// view layer's range (ui::clampScale).
double scaleForDpi(unsigned dpi);

/// One top-level window and its view-layer binding (which is current while the window lives).
/// The window is made hidden, at `logicalWidth` × `logicalHeight` dp at the DPI of the monitor
/// it opens on; the caller starts the application, calls runUntilIdle() so the first frame is
/// drawn, then show() and runMessageLoop(). Lives on the thread that made it.
///
/// The binding paints its frames into a DIB section of the window's (DibPixelMemory), which
/// WM_PAINT shows without drawing anything: the frame is in the process once. The DIB goes
/// with the window; a frame drawn after that is on the heap and shown nowhere.
///
/// The desktop's settings (readDesktopSettings) are read when the window is made, on every
/// WM_SETTINGCHANGE, and whenever the registry key of the text size changes while the loop
/// runs (SettingsWatch). The caption follows the appearance: `setWindowAttribute` asks for a
/// dark or light one (requestCaptionAppearance) before the window is shown and again each time
/// the appearance read differs from the binding's.
///
/// Once the window exists, `registerRestart` registers the process for a restart after an
/// update (registerForRestart), once. The session's end is the window's too, whatever ends it
/// (Restart Manager's ENDSESSION_CLOSEAPP, a log-off, a shutdown): WM_QUERYENDSESSION is
/// answered TRUE; WM_ENDSESSION with TRUE destroys the window before it returns, and the message
/// loop returns 0 without handling anything more; with FALSE (another program refused) nothing
/// changes.
class Win32Window final : public ui::WindowHost {
public:
    /// Registers the window class (once per process) and creates the window. Throws HostError.
    explicit Win32Window(HINSTANCE instance, double logicalWidth = ui::defaultWindowWidth,
        double logicalHeight = ui::defaultWindowHeight,
        WindowAttributeSetter setWindowAttribute = setSystemWindowAttribute,
        const RestartRegistrar& registerRestart = registerSystemRestart);
    /// Destroys the window if it is still open, without ending the message loop of the thread.
    ~Win32Window() override;
    Win32Window(const Win32Window&) = delete;
    Win32Window& operator=(const Win32Window&) = delete;

    /// Posts a private message (once until it is handled) that runs the binding's tasks and
    /// draws its frame.
    void wake() override;
    void setTitle(const std::string& title) override;
    /// Hands the tree to the UI Automation provider, which answers from it from now on.
    void semanticsChanged(const std::shared_ptr<const ui::SemanticsTree>& tree) override;

    /// The start-up work before show(), without dispatching messages: the binding's start-up
    /// tasks (WindowBinding::runStartupTasks), then the first frame.
    void runUntilIdle();
    /// Shows the window with `showCommand` (wWinMain's) and paints the frame drawn so far
    /// before returning, so the window never appears empty.
    void show(int showCommand);
    /// Dispatches messages until WM_QUIT and returns its exit code (0 after the window closed),
    /// and follows the settings watch while the window lives; it sleeps while neither has
    /// anything. Once the session has ended (WM_ENDSESSION), while the loop ran or before, it
    /// returns 0 without waiting or handling anything more. An exception thrown while handling a
    /// message (by a task or a frame, say) ends the loop and is rethrown here (it cannot pass
    /// through the system's frames). Throws HostError if the wait fails.
    int runMessageLoop();
    /// How many times runMessageLoop has woken (for a message, a sent message or the watch):
    /// the count that shows whether it sleeps while nothing happens.
    long loopWakes() const { return m_loopWakes; }

    /// The window, or nullptr once it has been destroyed.
    HWND handle() const { return m_window; }
    ui::WindowBinding& binding() { return *m_binding; }
    const ui::WindowBinding& binding() const { return *m_binding; }
    /// The window's UI Automation provider.
    UiaBridge& accessibility() { return *m_accessibility; }
    /// Rethrows the first exception a message handler caught, if any (then forgets it).
    void rethrowPendingError();

private:
    static LRESULT CALLBACK windowProcedure(
        HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    /// Sizes the new window for the DPI of its monitor and makes the binding.
    void attach(double logicalWidth, double logicalHeight);

    /// When a requested frame is drawn: `Now`, or `UnlessReplaced`, which leaves it to the
    /// wake message while a message that brings newer metrics or closes the window is waiting.
    enum class FrameMoment { Now, UnlessReplaced };

    void drawRequestedFrame(FrameMoment moment);
    /// Reads the desktop's settings again, asks for the caption when the appearance changed,
    /// hands them to the binding and draws the frame that may need.
    void followDesktopSettings();
    bool frameWouldBeReplaced() const;
    /// WM_NCDESTROY: the handle is no longer the window's, and its DIB and memory DC go.
    void forgetWindow();
    /// WM_ENDSESSION with TRUE: what must be done before the system may end the process.
    void endSession();
    /// New metrics from the client size at `scale`; a 0-sized client (the window minimised)
    /// keeps the last metrics and frame.
    void updateMetrics(double scale);
    /// Physical pixels of the client area to logical ones.
    double toLogical(int physical) const { return physical / m_binding->metrics().scale; }
    void paint();
    void onDpiChanged(unsigned dpi, const RECT& suggested);
    void onPointer(ui::PointerAction action, LPARAM position, int button);
    void onWheel(WPARAM wParam, LPARAM lParam, bool horizontal);
    void onKey(ui::KeyAction action, WPARAM virtualKey);

    HWND m_window = nullptr;
    WindowAttributeSetter m_setWindowAttribute;
    /// Closed with the window (WM_NCDESTROY).
    std::unique_ptr<SettingsWatch> m_settingsWatch;
    std::unique_ptr<UiaBridge> m_accessibility;
    /// Where the binding paints while the window lives; declared before the binding, which
    /// must never outlive the memory it paints in.
    std::unique_ptr<DibPixelMemory> m_pixels;
    std::unique_ptr<ui::WindowBinding> m_binding;
    bool m_wakePosted = false;
    bool m_destroying = false;
    bool m_sessionEnded = false;
    std::exception_ptr m_pendingError;
    long m_loopWakes = 0;
};

} // namespace host
