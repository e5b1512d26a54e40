// The application's window on Windows: the view layer's host, its messages and its loop.
#include "host/win32/win32_window.h"

#include "host/win32/desktop_settings.h"
#include "host/win32/dib_pixel_memory.h"
#include "host/win32/host_error.h"
#include "host/win32/key_map.h"
#include "host/win32/resources/resource_ids.h"
#include "host/win32/settings_watch.h"
#include "host/win32/text_encoding.h"
#include "host/win32/uia_provider.h"
#include "program_name.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <span>
#include <utility>
#include <windowsx.h>

namespace host {
namespace {

/// The program's name in UpperCamelCase, then "Window": NewVersionInstallerWindow.
constexpr auto windowClassName = [] {
    constexpr char suffix[] = "Window";
    std::array<wchar_t, sizeof ui::programName + sizeof suffix> name {};
    std::size_t length = 0;
    bool wordStart = true;
    for (const char* c = ui::programName; *c != '\0'; ++c) {
        if (*c == '-' || *c == '_' || *c == ' ') {
            wordStart = true;
            continue;
        }
        name[length++]
            = static_cast<wchar_t>(wordStart && *c >= 'a' && *c <= 'z' ? *c - 'a' + 'A' : *c);
        wordStart = false;
    }
    for (const char* c = suffix; *c != '\0'; ++c)
        name[length++] = static_cast<wchar_t>(*c);
    return name;
}();
constexpr DWORD windowStyle = WS_OVERLAPPEDWINDOW;
constexpr DWORD windowExStyle = 0;
/// Posted to the window when tasks or a frame are waiting.
constexpr UINT wakeMessage = WM_APP + 1;

void registerWindowClass(HINSTANCE instance, WNDPROC procedure)
{
    WNDCLASSEXW windowClass {};
    if (GetClassInfoExW(instance, windowClassName.data(), &windowClass))
        return;
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = windowClassName.data();
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // No background brush: the surface covers the whole client area, and erasing first would
    // flash on every resize.
    windowClass.hbrBackground = nullptr;
    // Executables without the icon resource (tests) get the default icon.
    windowClass.hIcon
        = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(UI_ICON_APPLICATION), IMAGE_ICON,
            GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    windowClass.hIconSm
        = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(UI_ICON_APPLICATION), IMAGE_ICON,
            GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        throw HostError("RegisterClassExW failed", GetLastError());
}

ui::WindowMetrics metricsOf(HWND window, double scale)
{
    RECT client {};
    if (!GetClientRect(window, &client))
        throw HostError("GetClientRect failed", GetLastError());
    return { client.right - client.left, client.bottom - client.top, scale };
}

} // namespace

double scaleForDpi(unsigned dpi)
{
    return ui::clampScale(static_cast<double>(dpi) / USER_DEFAULT_SCREEN_DPI);
}

Win32Window::Win32Window(HINSTANCE instance, double logicalWidth, double logicalHeight,
    WindowAttributeSetter setWindowAttribute, const RestartRegistrar& registerRestart)
    : m_setWindowAttribute(std::move(setWindowAttribute))
{
    registerWindowClass(instance, &windowProcedure);
    // The window procedure attaches `this` on WM_NCCREATE; until the binding exists it only
    // does the default handling.
    const HWND window
        = CreateWindowExW(windowExStyle, windowClassName.data(), L"", windowStyle, CW_USEDEFAULT,
            CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, this);
    if (window == nullptr)
        throw HostError("CreateWindowExW failed", GetLastError());
    try {
        attach(logicalWidth, logicalHeight);
    } catch (...) {
        m_destroying = true;
        DestroyWindow(window);
        throw;
    }
    // Once there is a window for Restart Manager to close the process through, and long before
    // its WM_QUERYENDSESSION, the last moment at which a registration still counts for the
    // update that sends it. A refusal is not reported and stops nothing: without it the program
    // only stays closed after an update, until the user starts it again.
    registerForRestart(registerRestart);
}

void Win32Window::attach(double logicalWidth, double logicalHeight)
{
    const HWND window = m_window;
    // The DPI of the monitor the window opens on, then the frame for the wanted client size.
    const UINT dpi = GetDpiForWindow(window);
    const double scale = scaleForDpi(dpi);
    const auto wanted = ui::WindowMetrics::fromLogical(logicalWidth, logicalHeight, scale);
    RECT frame { 0, 0, wanted.physicalWidth, wanted.physicalHeight };
    if (!AdjustWindowRectExForDpi(&frame, windowStyle, FALSE, windowExStyle, dpi))
        throw HostError("AdjustWindowRectExForDpi failed", GetLastError());
    if (!SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        throw HostError("SetWindowPos failed", GetLastError());

    // Before the binding, whose first frame hands it the semantics tree.
    m_accessibility
        = std::make_unique<UiaBridge>(window, [this] { return m_binding->metrics().scale; });
    // The frame is as wide as the client area, up to the view layer's limit (the default one:
    // the window sets no other). Were it narrower, the frame would still show, only without
    // the DIB's BitBlt.
    m_pixels = std::make_unique<DibPixelMemory>(
        [this] { return std::min(m_binding->metrics().physicalWidth, ui::FrameLimit {}.maxSide); });
    // Watched before the first read, so that nothing written after the read goes unseen.
    m_settingsWatch = std::make_unique<SettingsWatch>();
    const ui::DesktopSettings settings = readDesktopSettings();
    // Before the window is first shown, so that it never appears with the other caption. The
    // page itself keeps its light theme.
    requestCaptionAppearance(m_setWindowAttribute, window, settings.appearance);
    // The client size the system granted, which is what the surface must cover.
    m_binding = std::make_unique<ui::WindowBinding>(*this, metricsOf(window, scale), settings);
    m_binding->setPixelMemory(m_pixels.get());
}

Win32Window::~Win32Window()
{
    if (m_window != nullptr) {
        m_destroying = true;
        DestroyWindow(m_window);
    }
}

void Win32Window::setTitle(const std::string& title)
{
    if (m_window == nullptr)
        return;
    if (!SetWindowTextW(m_window, toUtf16(title).c_str()))
        throw HostError("SetWindowTextW failed", GetLastError());
}

void Win32Window::semanticsChanged(const std::shared_ptr<const ui::SemanticsTree>& tree)
{
    m_accessibility->setTree(tree);
}

void Win32Window::runUntilIdle()
{
    // As long as on every host, and no longer: a task that keeps queueing another runs on
    // from the message loop once the window is shown. Without a message loop nothing could
    // replace the frame: it is always drawn here.
    m_binding->runStartupTasks();
    drawRequestedFrame(FrameMoment::Now);
}

void Win32Window::show(int showCommand)
{
    ShowWindow(m_window, showCommand);
    // Paints now rather than when the loop gets to WM_PAINT.
    UpdateWindow(m_window);
    rethrowPendingError();
}

int Win32Window::runMessageLoop()
{
    for (;;) {
        // The session ended in the message handled last (in a peek, or in a modal loop of the
        // system's), or before the loop ran: the process may be ended any time, and nothing more
        // is handled. A message the peek took along with the end is dropped with it; dispatched,
        // it would have called nothing, since the window it was posted to is gone.
        if (m_sessionEnded)
            return 0;
        // One thing a turn, the watch's events before messages: a stream of messages (a task
        // that keeps posting) cannot keep a setting from being followed. MWMO_INPUTAVAILABLE
        // wakes for messages already seen (frameWouldBeReplaced peeks), not only new ones.
        const std::span<const HANDLE> events
            = m_settingsWatch ? m_settingsWatch->events() : std::span<const HANDLE> {};
        const DWORD count = static_cast<DWORD>(events.size());
        const DWORD woken = MsgWaitForMultipleObjectsEx(
            count, events.data(), INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_FAILED)
            throw HostError("MsgWaitForMultipleObjectsEx failed", GetLastError());
        ++m_loopWakes;
        if (woken - WAIT_OBJECT_0 < count) {
            // Watch again first: a change made while the settings are read wakes the next turn.
            m_settingsWatch->rearm(woken - WAIT_OBJECT_0);
            followDesktopSettings();
            continue;
        }
        MSG message {};
        // Nothing when the wake was for a sent message, which the peek has handled.
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            continue;
        if (message.message == WM_QUIT)
            return static_cast<int>(message.wParam);
        TranslateMessage(&message);
        DispatchMessageW(&message);
        rethrowPendingError();
    }
}

void Win32Window::rethrowPendingError()
{
    if (m_pendingError)
        std::rethrow_exception(std::exchange(m_pendingError, nullptr));
}

LRESULT CALLBACK Win32Window::windowProcedure(
    HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<Win32Window*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->m_window = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (self == nullptr || !self->m_binding)
        return DefWindowProcW(window, message, wParam, lParam);
    // Once a handler has failed, the element tree is left alone until the entry point has
    // reported the error: modal move and size loops, and SetWindowPos, keep sending messages
    // before the loop gets to rethrow it. Only the handle is still forgotten when it dies.
    if (self->m_pendingError) {
        if (message == WM_DESTROY)
            self->m_accessibility->disconnect();
        if (message == WM_NCDESTROY)
            self->forgetWindow();
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Exceptions must not unwind through the system's frames: keep the first one for the loop.
    try {
        return self->handleMessage(message, wParam, lParam);
    } catch (...) {
        if (!self->m_pendingError)
            self->m_pendingError = std::current_exception();
        return 0;
    }
}

LRESULT Win32Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case wakeMessage:
        m_wakePosted = false;
        // Only the tasks queued so far: the binding wakes the loop again for those they post,
        // so a task that keeps posting cannot starve the window's messages.
        m_binding->runTasks();
        drawRequestedFrame(FrameMoment::UnlessReplaced);
        return 0;
    case WM_PAINT:
        paint();
        return 0;
    case WM_ERASEBKGND:
        // Nothing to erase: WM_PAINT covers the client area with the surface.
        return 1;
    case WM_SIZE:
        updateMetrics(m_binding->metrics().scale);
        drawRequestedFrame(FrameMoment::UnlessReplaced);
        return 0;
    case WM_DPICHANGED:
        // The system always suggests a rectangle; any process can send the message without one.
        if (lParam != 0)
            onDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_SETTINGCHANGE:
        // Whichever setting it names (ImmersiveColorSet for the appearance, often none): reading
        // them all costs two registry values, and settings that stayed change nothing.
        followDesktopSettings();
        return 0;
    case WM_MOUSEMOVE:
        onPointer(ui::PointerAction::Move, lParam, 0);
        return 0;
    case WM_MOUSELEAVE:
        m_binding->dispatchPointer({ ui::PointerAction::Leave });
        return 0;
    case WM_LBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_RBUTTONDOWN:
        SetCapture(m_window);
        onPointer(ui::PointerAction::Down, lParam,
            message == WM_LBUTTONDOWN       ? 1
                : message == WM_MBUTTONDOWN ? 2
                                            : 3);
        return 0;
    case WM_LBUTTONUP:
    case WM_MBUTTONUP:
    case WM_RBUTTONUP:
        if ((wParam & (MK_LBUTTON | MK_MBUTTON | MK_RBUTTON)) == 0)
            ReleaseCapture();
        onPointer(ui::PointerAction::Up, lParam,
            message == WM_LBUTTONUP       ? 1
                : message == WM_MBUTTONUP ? 2
                                          : 3);
        return 0;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        onWheel(wParam, lParam, message == WM_MOUSEHWHEEL);
        return 0;
    case WM_KEYDOWN:
        onKey(ui::KeyAction::Down, wParam);
        return 0;
    case WM_KEYUP:
        onKey(ui::KeyAction::Up, wParam);
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        onKey(message == WM_SYSKEYDOWN ? ui::KeyAction::Down : ui::KeyAction::Up, wParam);
        // Alt+F4 and the window menu stay the system's.
        return DefWindowProcW(m_window, message, wParam, lParam);
    case WM_GETOBJECT:
        // Unfiltered: UI Automation tells its own requests from other object ids.
        if (const auto answer = m_accessibility->answerGetObject(wParam, lParam))
            return *answer;
        return DefWindowProcW(m_window, message, wParam, lParam);
    case uiaCallMessage:
        return m_accessibility->serveCall(lParam);
    case WM_QUERYENDSESSION:
        // Nothing to save and nothing to ask, whoever ends the session. The window stays until
        // WM_ENDSESSION: another program may still refuse.
        return TRUE;
    case WM_ENDSESSION:
        // FALSE: the session goes on (someone refused), and so does the window.
        if (wParam != FALSE)
            endSession();
        return 0;
    case WM_CLOSE:
        DestroyWindow(m_window);
        return 0;
    case WM_DESTROY:
        m_accessibility->disconnect();
        if (!m_destroying)
            PostQuitMessage(0);
        return 0;
    case WM_NCDESTROY:
        forgetWindow();
        return 0;
    default:
        return DefWindowProcW(m_window, message, wParam, lParam);
    }
}

void Win32Window::wake()
{
    if (m_wakePosted || m_window == nullptr)
        return;
    if (!PostMessageW(m_window, wakeMessage, 0, 0))
        throw HostError("PostMessageW failed", GetLastError());
    m_wakePosted = true;
}

void Win32Window::forgetWindow()
{
    SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
    m_window = nullptr;
    // Nothing to follow the settings for: the loop waits for its messages alone.
    m_settingsWatch.reset();
    // Nothing shows a frame any more: the binding lets go of the DIB before it is deleted.
    m_binding->setPixelMemory(nullptr);
    m_pixels.reset();
}

void Win32Window::endSession()
{
    // The system may end the process as soon as WM_ENDSESSION returns: everything is done
    // before. No task or frame is half-done (the thread takes a sent message only between them,
    // in the loop's peek or the system's modal loops); the window goes (and the UI Automation
    // provider with it), the loop returns on m_sessionEnded without handling anything more, and
    // what the C runtime still buffers (a plug-in's printf) reaches its file now. No WM_QUIT: it
    // would be left waiting for the thread's next loop.
    m_sessionEnded = true;
    m_destroying = true;
    DestroyWindow(m_window);
    std::fflush(nullptr);
}

bool Win32Window::frameWouldBeReplaced() const
{
    if (m_window == nullptr)
        return false;
    // Another thread's resize (SetWindowPos from another process, a sizing drag) arrives as a
    // sent message, handled before anything posted: its WM_SIZE brings newer metrics.
    if ((HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) != 0)
        return true;
    // PM_QS_POSTMESSAGE: looks at the posted queue only, without handling sent messages here.
    MSG close {};
    return PeekMessageW(&close, m_window, WM_CLOSE, WM_CLOSE, PM_NOREMOVE | PM_QS_POSTMESSAGE)
        != FALSE;
}

void Win32Window::drawRequestedFrame(FrameMoment moment)
{
    if (!m_binding->needsFrame())
        return;
    // A large frame takes a while: not one for a size or a window that is already on its way
    // out. The frame stays requested and the wake message draws it after those are handled.
    if (moment == FrameMoment::UnlessReplaced && frameWouldBeReplaced()) {
        wake();
        return;
    }
    // A frame that repainted nothing (a setting the page ignores) is what the window shows.
    // InvalidateRect(nullptr) would invalidate every window on the desktop.
    if (m_binding->drawFrame() && m_window != nullptr)
        InvalidateRect(m_window, nullptr, FALSE);
}

void Win32Window::followDesktopSettings()
{
    const ui::DesktopSettings settings = readDesktopSettings();
    // Only for a new appearance: most WM_SETTINGCHANGE messages are about something else.
    if (settings.appearance != m_binding->desktopSettings().appearance && m_window != nullptr)
        requestCaptionAppearance(m_setWindowAttribute, m_window, settings.appearance);
    m_binding->setDesktopSettings(settings);
    drawRequestedFrame(FrameMoment::UnlessReplaced);
}

void Win32Window::updateMetrics(double scale)
{
    const auto metrics = metricsOf(m_window, scale);
    if (metrics.physicalWidth <= 0 || metrics.physicalHeight <= 0)
        return;
    m_binding->setMetrics(metrics);
}

void Win32Window::paint()
{
    PAINTSTRUCT paintStruct {};
    const HDC context = BeginPaint(m_window, &paintStruct);
    if (context == nullptr)
        return;
    const ui::Surface& surface = m_binding->surface();
    // The frame can be smaller than the client area (the view layer limits its size): it is
    // shown at the top-left, and the rest of the client area is filled plainly.
    RECT client {};
    GetClientRect(m_window, &client);
    const RECT right { surface.width(), 0, client.right, client.bottom };
    const RECT below { 0, surface.height(), std::min<LONG>(surface.width(), client.right),
        client.bottom };
    for (const RECT& uncovered : { right, below }) {
        if (uncovered.left < uncovered.right && uncovered.top < uncovered.bottom)
            FillRect(context, &uncovered, GetSysColorBrush(COLOR_WINDOW));
    }
    // The frame drawn last, as it is: showing it again builds and paints nothing.
    m_pixels->show(context, surface);
    EndPaint(m_window, &paintStruct);
}

void Win32Window::onDpiChanged(unsigned dpi, const RECT& suggested)
{
    const double scale = scaleForDpi(dpi);
    // The new scale first, for the WM_SIZE the new rectangle brings. The suggested rectangle
    // exactly: anything else makes the window creep on every crossing between monitors. It arrives
    // as WM_SIZE, unless the size stays, hence updateMetrics too. Should the system refuse the
    // rectangle, the window keeps its size and takes the new scale: a worse fit, which is no reason
    // to end the program.
    const auto& metrics = m_binding->metrics();
    m_binding->setMetrics({ metrics.physicalWidth, metrics.physicalHeight, scale });
    SetWindowPos(m_window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
        suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (m_window == nullptr)
        return;
    updateMetrics(scale);
    drawRequestedFrame(FrameMoment::UnlessReplaced);
}

void Win32Window::onPointer(ui::PointerAction action, LPARAM position, int button)
{
    // No TrackMouseEvent for WM_MOUSELEAVE: a leave reaches no handler, and under Wine the
    // tracking is a timer that polls the pointer from this thread every 400 ms while it rests on
    // the window. A WM_MOUSELEAVE that comes anyway is passed on.
    ui::PointerEvent event;
    event.action = action;
    event.x = toLogical(GET_X_LPARAM(position));
    event.y = toLogical(GET_Y_LPARAM(position));
    event.button = button;
    m_binding->dispatchPointer(event);
}

void Win32Window::onWheel(WPARAM wParam, LPARAM lParam, bool horizontal)
{
    // Wheel positions are in screen coordinates.
    POINT point { GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam) };
    ScreenToClient(m_window, &point);
    const double notches = static_cast<double>(GET_WHEEL_DELTA_WPARAM(wParam)) / WHEEL_DELTA;
    ui::PointerEvent event;
    event.action = ui::PointerAction::Scroll;
    event.x = toLogical(point.x);
    event.y = toLogical(point.y);
    // The wheel turned away from the user (positive) scrolls up; tilted right scrolls right.
    if (horizontal)
        event.scrollX = notches * ui::wheelNotchPixels;
    else
        event.scrollY = -notches * ui::wheelNotchPixels;
    m_binding->dispatchPointer(event);
}

void Win32Window::onKey(ui::KeyAction action, WPARAM virtualKey)
{
    ui::KeyEvent event;
    event.action = action;
    event.key = logicalKeyOf(virtualKey);
    if (action == ui::KeyAction::Down) {
        // TranslateMessage has queued the characters this key makes (two for a surrogate pair);
        // control characters (Enter, Backspace, Ctrl+letter) are not text.
        std::wstring text;
        MSG character {};
        while (PeekMessageW(&character, m_window, WM_CHAR, WM_CHAR, PM_REMOVE)) {
            if (character.wParam >= 0x20 && character.wParam != 0x7F)
                text.push_back(static_cast<wchar_t>(character.wParam));
        }
        event.text = toUtf8(text);
    }
    m_binding->dispatchKey(event);
}

} // namespace host
