// The X11 host's window, its properties, and the event loop that drives the view binding.
#include "host/x11/x11_host.h"

#include "host/linux/key_symbols.h"
#include "host/x11/display_scale.h"
#include "host/x11/keyboard_map.h"
#include "host/x11/window_caption.h"
#include "host/x11/x11_connection.h"
#include "program_name.h"
#include "ui/format/utf8.h"
#include "ui/view/window_metrics.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <span>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace host {
namespace {

/// How much of the root window's resource database is read, in bytes. Desktops' databases are
/// tens of kilobytes; any client may write a far larger one, and Xft.dpi is one line of it.
constexpr std::size_t resourceLimit = 1 << 20;

constexpr long windowEvents = ExposureMask | StructureNotifyMask | ButtonPressMask
    | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask | KeyPressMask | KeyReleaseMask
    | FocusChangeMask;

bool isSurfaceVisual(const Visual* visual)
{
    return visual->c_class == TrueColor && visual->red_mask == 0xFF0000u
        && visual->green_mask == 0x00FF00u && visual->blue_mask == 0x0000FFu;
}

bool hasSurfacePixmapFormat(Display* display)
{
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (formats[i].depth == 24 && formats[i].bits_per_pixel == 32)
            found = true;
    }
    XFree(formats);
    return found;
}

/// The first resourceLimit bytes of a resource database `text` that is `size` bytes long, up to
/// the end of the last whole line among them: a line cut short could give another value.
std::string_view limitResources(std::string_view text, std::size_t size)
{
    if (size <= resourceLimit && text.size() == size)
        return text;
    text = text.substr(0, resourceLimit);
    // A backslash before a newline joins the lines, as in the whole database.
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] != '\n' || (end > 1 && text[end - 2] == '\\')))
        --end;
    return text.substr(0, end);
}

/// The root window's resource database, as far as resourceLimit.
std::string readResourceManager(Display* display, Window root)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length is in 32-bit units.
    const int status = XGetWindowProperty(display, root, XA_RESOURCE_MANAGER, 0,
        static_cast<long>(resourceLimit / 4), False, XA_STRING, &type, &format, &count, &remaining,
        &data);
    std::string resources;
    if (status == Success && data != nullptr && type == XA_STRING && format == 8) {
        const std::string_view text(reinterpret_cast<const char*>(data), count);
        resources = limitResources(text, count + remaining);
    }
    if (data != nullptr)
        XFree(data);
    return resources;
}

/// The resource database Xlib read when it connected (all of it), as far as resourceLimit.
std::string initialResources(Display* display)
{
    const char* text = XResourceManagerString(display);
    if (text == nullptr)
        return "";
    const std::size_t length = strnlen(text, resourceLimit + 1);
    return std::string(limitResources(std::string_view(text, length), length));
}

} // namespace

X11Host::X11Host(Display* display, SharedMemory sharedMemory)
    : m_display(display)
    , m_screen(DefaultScreen(display))
    , m_root(RootWindow(display, m_screen))
    // The desktop folds its text-scaling factor into Xft.dpi, which is this window's whole
    // scale: the text grows with everything else already, and taking the portal's factor too
    // would grow it twice.
    , m_desktop(*this, ui::programName, PortalSettings { .textScale = false })
{
    const auto metrics = ui::WindowMetrics::fromLogical(ui::defaultWindowWidth,
        ui::defaultWindowHeight, scaleFromResources(initialResources(m_display).c_str()));
    m_desktop.setScale(metrics.scale);
    createWindow(metrics);
    m_presenter = std::make_unique<SurfacePresenter>(m_display, m_window, m_visual, sharedMemory);
    m_binding = std::make_unique<ui::WindowBinding>(*this, metrics);
    // Frames are painted where the server reads them: one copy of each, in a shared segment.
    if (m_presenter->offersSharedMemory())
        m_binding->setPixelMemory(m_presenter.get());
}

X11Host::~X11Host()
{
    m_binding.reset();
    m_presenter.reset();
    if (!m_windowDestroyed)
        XDestroyWindow(m_display, m_window);
    if (m_colormap != 0)
        XFreeColormap(m_display, m_colormap);
    XFlush(m_display);
}

void X11Host::createWindow(const ui::WindowMetrics& metrics)
{
    if (!hasSurfacePixmapFormat(m_display)) {
        throw std::runtime_error(
            "the X server stores no 24-bit pixels in 32 bits, which this program needs: run it "
            "on a server with 24-bit colour (for Xvfb: -screen 0 1920x1080x24)");
    }
    XSetWindowAttributes attributes {};
    unsigned long mask = CWBackPixmap | CWBorderPixel | CWBitGravity | CWEventMask;
    m_visual = DefaultVisual(m_display, m_screen);
    int depth = DefaultDepth(m_display, m_screen);
    if (depth != 24 || !isSurfaceVisual(m_visual)) {
        XVisualInfo info {};
        if (!XMatchVisualInfo(m_display, m_screen, 24, TrueColor, &info)
            || !isSurfaceVisual(info.visual)) {
            throw std::runtime_error("the X server offers no 24-bit TrueColor visual with 8 bits "
                                     "per channel, which this program needs: run it on a server "
                                     "with 24-bit colour (for Xvfb: -screen 0 1920x1080x24)");
        }
        m_visual = info.visual;
        depth = 24;
        m_colormap = XCreateColormap(m_display, m_root, m_visual, AllocNone);
        attributes.colormap = m_colormap;
        mask |= CWColormap;
    }
    // No background: the server never paints the window itself, so a resize shows no flash of
    // colour before the new frame arrives.
    attributes.background_pixmap = None;
    attributes.border_pixel = 0;
    attributes.bit_gravity = NorthWestGravity;
    attributes.event_mask = windowEvents;
    m_window = XCreateWindow(m_display, m_root, 0, 0, static_cast<unsigned>(metrics.physicalWidth),
        static_cast<unsigned>(metrics.physicalHeight), 0, depth, InputOutput, m_visual, mask,
        &attributes);
    setOwnX11Window(m_window);
    // The desktop's scale lives in the root window's resources.
    XSelectInput(m_display, m_root, PropertyChangeMask);
    setWindowProperties();
}

void X11Host::setWindowProperties()
{
    char wmProtocols[] = "WM_PROTOCOLS";
    char wmDeleteWindow[] = "WM_DELETE_WINDOW";
    char netWmName[] = "_NET_WM_NAME";
    char netWmIconName[] = "_NET_WM_ICON_NAME";
    char netWmPid[] = "_NET_WM_PID";
    char utf8String[] = "UTF8_STRING";
    char* names[] = { wmProtocols, wmDeleteWindow, netWmName, netWmIconName, netWmPid, utf8String };
    Atom atoms[std::size(names)] = {};
    // One round trip for all of them.
    XInternAtoms(m_display, names, static_cast<int>(std::size(names)), False, atoms);
    m_atoms = { atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5] };

    XSetWMProtocols(m_display, m_window, &m_atoms.wmDeleteWindow, 1);

    // Xlib takes them as char*, and only reads them.
    std::string instanceName = ui::programName;
    std::string className = ui::programName;
    XClassHint classHint { instanceName.data(), className.data() };
    XSetClassHint(m_display, m_window, &classHint);

    // _NET_WM_PID names a process only together with the machine it runs on.
    char hostName[256] = {};
    if (gethostname(hostName, sizeof hostName - 1) == 0) {
        XChangeProperty(m_display, m_window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
            reinterpret_cast<const unsigned char*>(hostName),
            static_cast<int>(std::strlen(hostName)));
    }
    const long pid = static_cast<long>(getpid());
    XChangeProperty(m_display, m_window, m_atoms.netWmPid, XA_CARDINAL, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&pid), 1);

    XWMHints hints {};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(m_display, m_window, &hints);
}

void X11Host::wake()
{
    // Nothing to do: the loop asks the binding for work before it sleeps, and this is only
    // ever called from the loop's own thread.
}

void X11Host::setTitle(const std::string& title)
{
    // UTF8_STRING must be UTF-8: ill-formed bytes are replaced as the text layer replaces them.
    const std::string valid = ui::makeValidUtf8(title);
    const auto* utf8 = reinterpret_cast<const unsigned char*>(valid.data());
    const int utf8Length = static_cast<int>(valid.size());
    XChangeProperty(m_display, m_window, m_atoms.netWmName, m_atoms.utf8String, 8, PropModeReplace,
        utf8, utf8Length);
    XChangeProperty(m_display, m_window, m_atoms.netWmIconName, m_atoms.utf8String, 8,
        PropModeReplace, utf8, utf8Length);
    const std::string latin1 = latin1Caption(title);
    const auto* text = reinterpret_cast<const unsigned char*>(latin1.data());
    const int textLength = static_cast<int>(latin1.size());
    XChangeProperty(
        m_display, m_window, XA_WM_NAME, XA_STRING, 8, PropModeReplace, text, textLength);
    XChangeProperty(
        m_display, m_window, XA_WM_ICON_NAME, XA_STRING, 8, PropModeReplace, text, textLength);
}

void X11Host::semanticsChanged(const std::shared_ptr<const ui::SemanticsTree>& tree)
{
    m_desktop.setSemantics(tree);
}

void X11Host::run()
{
    // The window appears with its first frame: everything up to it happens before the map,
    // including tasks that the start-up tasks queue.
    m_binding->runStartupTasks();
    drawFrameIfRequested();
    XMapWindow(m_display, m_window);
    XFlush(m_display);

    while (!m_closed) {
        handleQueuedEvents();
        if (m_closed)
            break;
        if (m_presenter->refused()) {
            // The frame goes to the heap, and is drawn and shown again from there.
            m_binding->setPixelMemory(nullptr);
            m_presenter->recoverFromRefusal();
            m_needsShow = m_needsShow || m_viewable;
        }
        applyPendingChanges();
        m_binding->runTasks();
        // A frame is drawn for the newest size and scale: what came in while the tasks ran goes
        // first, but only once in a row, so that changes that keep coming (another client
        // rewriting the resources without pause) cannot hold every frame off.
        const bool newer = handleQueuedEvents();
        if (m_closed)
            break;
        if (newer && !m_frameDeferred) {
            m_frameDeferred = true;
            continue;
        }
        m_frameDeferred = false;
        drawFrameIfRequested();
        // A large frame takes a while: a close that came meanwhile ends the program before
        // the frame is copied. A newer size is drawn next; the frame just drawn is still
        // shown, so that a window resized without pause keeps showing frames.
        handleQueuedEvents();
        if (m_closed)
            break;
        showIfNeeded();
        // The desktop's buses wait until the first frame is on screen: they cost it nothing.
        if (m_frameShown && !m_desktopStarted)
            connectDesktop();
        // A size or scale that came while the frame was drawn is in no queue any more: it is
        // applied in the next turn, never slept on.
        if (hasWork())
            continue;
        waitForEvents();
    }
}

bool X11Host::handleQueuedEvents()
{
    // The events that have come by now, and no more: a client that sends them faster than they
    // are handled cannot keep the loop here.
    for (int queued = XPending(m_display);
         queued > 0 && !m_closed && XEventsQueued(m_display, QueuedAlready) > 0; --queued) {
        XEvent event;
        XNextEvent(m_display, &event);
        handleEvent(event);
    }
    return m_closed || m_pendingSize || m_resourcesChanged;
}

void X11Host::handleEvent(XEvent& event)
{
    if (m_presenter->handleEvent(event))
        return;
    switch (event.type) {
    case Expose:
        // Only the last of a series: the whole surface is shown once for all of them.
        if (event.xexpose.count == 0)
            m_needsShow = true;
        break;
    case ConfigureNotify:
        handleConfigure(event.xconfigure);
        break;
    case MapNotify:
        m_viewable = true;
        break;
    case UnmapNotify:
        m_viewable = false;
        break;
    case DestroyNotify:
        if (event.xdestroywindow.window == m_window) {
            std::fprintf(stderr, "%s: another program destroyed the window; the program ends\n",
                ui::programName);
            m_windowDestroyed = true;
            m_closed = true;
        }
        break;
    case ClientMessage:
        if (event.xclient.message_type == m_atoms.wmProtocols && event.xclient.format == 32
            && static_cast<Atom>(event.xclient.data.l[0]) == m_atoms.wmDeleteWindow)
            m_closed = true;
        break;
    case PropertyNotify:
        // A burst of them is read once, after the queue is drained.
        if (event.xproperty.window == m_root && event.xproperty.atom == XA_RESOURCE_MANAGER)
            m_resourcesChanged = true;
        break;
    case FocusIn:
    case FocusOut:
        handleFocus(event.xfocus);
        break;
    case MappingNotify:
        if (m_keyboard && event.xmapping.request != MappingPointer)
            m_keyboard->reload();
        break;
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case LeaveNotify:
        handlePointer(event);
        break;
    case KeyPress:
    case KeyRelease:
        handleKey(event.xkey);
        break;
    default:
        break;
    }
}

void X11Host::handleConfigure(const XConfigureEvent& event)
{
    if (event.window != m_window)
        return;
    // A burst of them collapses into the last size, applied once the queue is drained.
    m_pendingSize = std::pair { event.width, event.height };
}

void X11Host::applyPendingChanges()
{
    if (m_resourcesChanged) {
        m_resourcesChanged = false;
        rereadScale();
    }
    if (!m_pendingSize)
        return;
    const auto [width, height] = *std::exchange(m_pendingSize, std::nullopt);
    m_binding->setMetrics({ width, height, m_binding->metrics().scale });
}

void X11Host::rereadScale()
{
    ++m_resourceReads;
    const double scale = scaleFromResources(readResourceManager(m_display, m_root).c_str());
    const auto& metrics = m_binding->metrics();
    if (scale == metrics.scale)
        return;
    m_desktop.setScale(scale);
    m_binding->setMetrics({ metrics.physicalWidth, metrics.physicalHeight, scale });
}

void X11Host::handleFocus(const XFocusChangeEvent& event)
{
    // A grab (a window manager's key binding, say) moves the focus for a moment only, and
    // focus moving into or out of a child leaves it with the window.
    if (event.window != m_window || event.mode == NotifyGrab || event.mode == NotifyUngrab
        || event.detail == NotifyInferior)
        return;
    m_desktop.setActive(event.type == FocusIn);
}

void X11Host::connectDesktop()
{
    m_desktopStarted = true;
    // The first frame goes to the server before anything else is asked.
    XFlush(m_display);
    m_desktop.connect(DesktopBusAddresses::announced(announcedAccessibilityBus()));
}

std::string X11Host::announcedAccessibilityBus()
{
    // The accessibility bus's launcher puts its address on the root window.
    const Atom property = XInternAtom(m_display, "AT_SPI_BUS", True);
    if (property == None)
        return "";
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(m_display, m_root, property, 0, 1024, False,
        AnyPropertyType, &type, &format, &count, &remaining, &data);
    std::string address;
    if (status == Success && data != nullptr && format == 8 && remaining == 0)
        address.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return address;
}

std::optional<ScreenPoint> X11Host::screenOrigin()
{
    int x = 0;
    int y = 0;
    Window child = None;
    if (!XTranslateCoordinates(m_display, m_window, m_root, 0, 0, &x, &y, &child))
        return std::nullopt;
    return ScreenPoint { x, y };
}

double X11Host::toLogical(int physical) const { return physical / m_binding->metrics().scale; }

void X11Host::handlePointer(XEvent& event)
{
    ui::PointerEvent pointer;
    switch (event.type) {
    case MotionNotify: {
        // Only the newest of consecutive moves matters.
        XEvent next;
        if (XEventsQueued(m_display, QueuedAlready) > 0) {
            XPeekEvent(m_display, &next);
            if (next.type == MotionNotify && next.xmotion.window == event.xmotion.window)
                return;
        }
        pointer.action = ui::PointerAction::Move;
        pointer.x = toLogical(event.xmotion.x);
        pointer.y = toLogical(event.xmotion.y);
        break;
    }
    case LeaveNotify:
        pointer.action = ui::PointerAction::Leave;
        pointer.x = toLogical(event.xcrossing.x);
        pointer.y = toLogical(event.xcrossing.y);
        break;
    default: {
        const XButtonEvent& button = event.xbutton;
        pointer.x = toLogical(button.x);
        pointer.y = toLogical(button.y);
        // Buttons 4 to 7 are the wheel's notches: up, down, left, right. They come as a press
        // and a release; the press is the notch.
        if (button.button >= 4 && button.button <= 7) {
            if (event.type == ButtonRelease)
                return;
            pointer.action = ui::PointerAction::Scroll;
            if (button.button == 4 || button.button == 5)
                pointer.scrollY = button.button == 4 ? -ui::wheelNotchPixels : ui::wheelNotchPixels;
            else
                pointer.scrollX = button.button == 6 ? -ui::wheelNotchPixels : ui::wheelNotchPixels;
            break;
        }
        pointer.action
            = event.type == ButtonPress ? ui::PointerAction::Down : ui::PointerAction::Up;
        pointer.button = static_cast<int>(button.button);
        break;
    }
    }
    m_binding->dispatchPointer(pointer);
}

void X11Host::handleKey(XKeyEvent& event)
{
    // Read on the first key: a window that is never typed into never asks for it.
    if (!m_keyboard)
        m_keyboard.emplace(m_display);
    const KeySym keySym = m_keyboard->keySym(event.keycode, event.state);
    ui::KeyEvent key;
    key.action = event.type == KeyPress ? ui::KeyAction::Down : ui::KeyAction::Up;
    // Keysyms are 29-bit numbers in a wider type.
    key.key = logicalKeyOfSymbol(static_cast<std::uint32_t>(keySym));
    // The text comes with the press; a release produces none.
    if (event.type == KeyPress)
        key.text = keyText(keySym, event.state);
    m_binding->dispatchKey(key);
}

void X11Host::drawFrameIfRequested()
{
    // While the server reads the shared segment, the frame in it is the server's: the next one
    // is drawn once the completion event has come.
    if (!m_binding->needsFrame() || m_presenter->busy())
        return;
    // Before the window is viewable a copy would be lost: its first Expose shows the frame.
    // A frame that repainted nothing (a new appearance the page ignores) is what the window
    // shows already: no copy.
    if (m_binding->drawFrame() && m_viewable)
        m_needsShow = true;
}

void X11Host::showIfNeeded()
{
    // The shared segment is the server's until its completion event arrives; the newest
    // surface is shown then.
    if (!m_needsShow || m_presenter->busy())
        return;
    m_needsShow = false;
    const auto& metrics = m_binding->metrics();
    m_presenter->show(m_binding->surface(), metrics.physicalWidth, metrics.physicalHeight);
    m_frameShown = true;
}

bool X11Host::hasWork() const
{
    // A frame that waits for the server's completion event is no reason to stay awake: the
    // event wakes the loop.
    const bool frameDrawable = m_binding->needsFrame() && !m_presenter->busy();
    return m_binding->pendingTasks() > 0 || frameDrawable || m_pendingSize || m_resourcesChanged;
}

bool X11Host::paintsIntoSharedMemory() const { return m_presenter->holds(m_binding->surface()); }

void X11Host::waitForEvents()
{
    // XPending flushes the requests and reads what has arrived; only when nothing has does
    // the loop sleep, in the kernel, until the server or a bus sends something. A refused
    // shared copy comes as an error, which is no event: the loop wakes for it too, to copy
    // again. What a bus asks may cause work (a new appearance), which ends the wait too.
    while (XPending(m_display) == 0 && !m_presenter->refused() && !hasWork()) {
        m_pollDescriptors.assign(1, pollfd { ConnectionNumber(m_display), POLLIN, 0 });
        const int timeout = m_desktop.addPollDescriptors(m_pollDescriptors);
        if (poll(m_pollDescriptors.data(), m_pollDescriptors.size(), timeout) < 0) {
            const int code = errno;
            if (code == EINTR)
                continue;
            throw std::system_error(code, std::generic_category(),
                "waiting for the X server's events failed (poll, errno " + std::to_string(code)
                    + ")");
        }
        // The server's events go first; the buses are served on the next turn, after them.
        if (m_pollDescriptors.front().revents != 0)
            continue;
        m_desktop.handlePollResults(std::span(m_pollDescriptors).subspan(1));
    }
}

} // namespace host
