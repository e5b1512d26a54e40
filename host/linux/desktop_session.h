// The Linux desktop's services for one window, over D-Bus: the accessibility bridge, and the
// light/dark preference and text size of the settings portal. Shared by the Linux hosts; free of
// X11.
#pragma once

#include "ui/view/desktop_settings.h"

#include <memory>
#include <optional>
#include <poll.h>
#include <span>
#include <string>
#include <vector>

struct DBusMessage;
struct DBusMessageIter;

namespace ui {
class SemanticsTree;
class WindowBinding;
} // namespace ui

namespace host {

class AccessibilityBridge;
class BusConnection;
struct AccessibleWindow;

/// A point on the screen, in physical pixels.
struct ScreenPoint {
    int x = 0;
    int y = 0;
};

/// What the desktop services ask of the host, and tell it. Called on the UI thread, from
/// inside DesktopSession::handlePollResults.
class DesktopWindow {
public:
    virtual ~DesktopWindow() = default;
    /// The window's top-left corner on the screen, physical pixels; nullopt where the display
    /// server keeps it to itself (Wayland): screen coordinates are then the window's own.
    virtual std::optional<ScreenPoint> screenOrigin() = 0;
    /// The window's binding, where the settings portal's values go (setDesktopSettings).
    virtual ui::WindowBinding& binding() = 0;
};

/// Where the host found the buses. An empty address is no bus.
struct DesktopBusAddresses {
    /// The session bus: DBUS_SESSION_BUS_ADDRESS.
    std::string sessionBus;
    /// The accessibility bus as the display server announces it (AT_SPI_BUS on the X root
    /// window): used when the session bus has none to give.
    std::string accessibilityBus;

    /// The session bus this process's environment announces (DBUS_SESSION_BUS_ADDRESS; none
    /// where it is unset: libdbus would start one otherwise), with `accessibilityBus` as the
    /// display server announces it ("" where it has no way to, as on Wayland).
    static DesktopBusAddresses announced(std::string accessibilityBus = "");
};

/// The settings a host takes from the settings portal; those it leaves keep their defaults, and
/// the portal is never asked for them.
struct PortalSettings {
    /// The light/dark preference: org.freedesktop.appearance color-scheme.
    bool appearance = true;
    /// The text size: org.gnome.desktop.interface text-scaling-factor. A host whose scale the
    /// desktop already grows with the text (X11, where the factor is folded into Xft.dpi) leaves
    /// it, so as not to count it twice.
    bool textScale = true;
};

/// Connects to the buses a desktop announces, and nothing else: no bus is ever started, no
/// process either (nothing that is not running is activated, but the accessibility registry
/// on a bus that a screen reader has enabled), and nothing is ever printed. With a session bus
/// the application is registered with the accessibility registry only while org.a11y.Status
/// says accessibility is on (IsEnabled or ScreenReaderEnabled), and follows it; with only an
/// announced accessibility bus it is registered at once. An accessibility bus is only ever a
/// local socket: whoever announces it may be any program (AddressOrigin::Announced). A bus that
/// cannot be reached, takes too long to connect to, or goes away is let go, and the window goes
/// on without it; nothing it does holds the UI thread up (BusConnection). All work happens in
/// handlePollResults, on the UI thread, but for the connect() of each new bus.
class DesktopSession {
public:
    /// Connects nothing yet. `applicationName` names the application to screen readers;
    /// `followed` says which of the portal's settings reach the window.
    DesktopSession(
        DesktopWindow& window, std::string applicationName, PortalSettings followed = {});
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    /// Starts connecting to the buses (once; later calls do nothing). Nothing blocks, on the
    /// connections or on an answer.
    void connect(const DesktopBusAddresses& addresses);
    /// Whether any bus is connected or being connected to.
    bool isConnected() const;

    void setSemantics(std::shared_ptr<const ui::SemanticsTree> semantics);
    void setScale(double scale);
    /// The window gained (true) or lost the keyboard focus.
    void setActive(bool active);

    /// Appends the descriptors the buses wait for; returns how long the poll may sleep for
    /// their sake, in milliseconds (-1: no limit). With no bus: nothing, and -1.
    int addPollDescriptors(std::vector<pollfd>& descriptors) const;
    /// Serves what the poll found ready: calls, replies and signals, timeouts that are due.
    void handlePollResults(std::span<const pollfd> descriptors);

    /// The desktop's settings as the portal has told them (the defaults until it does, and for
    /// those not followed). A text-scaling factor that is not a finite double above 0 is
    /// ignored (the last one stays); others are brought into GNOME's range, ui::clampTextScale.
    /// A setting the portal does not have (NotFound) is the default.
    const ui::DesktopSettings& settings() const { return m_settings; }
    /// The first appearances the portal has given, in order: light, then each change, up to 16
    /// in all; later ones are counted only (appearanceChanges).
    const std::vector<ui::Appearance>& appearances() const { return m_appearances; }
    long appearanceChanges() const { return m_appearanceChanges; }

private:
    void handleSessionSignal(DBusMessage& message);
    void readAccessibilityStatus();
    void setAccessibilityWanted(bool wanted);
    void requestAccessibilityBus();
    void openAccessibilityBus(const std::string& address);
    void openAnnouncedAccessibilityBus();
    void closeAccessibilityBus();
    /// One of the portal's settings that this program knows.
    enum class PortalSetting { Appearance, TextScale };
    bool follows(PortalSetting setting) const;
    void readPortalSettings();
    void readPortalSetting(PortalSetting setting, bool oldMethod);
    void takePortalSetting(PortalSetting setting, DBusMessageIter& value);
    void takeDefault(PortalSetting setting);
    void applySettings(const ui::DesktopSettings& settings);
    void dropLostBuses();

    DesktopWindow& m_window;
    PortalSettings m_followed;
    std::unique_ptr<AccessibleWindow> m_state;
    bool m_connectCalled = false;
    std::string m_announcedAccessibilityBus;
    std::unique_ptr<BusConnection> m_session;
    /// The unique names of the services whose signals are believed.
    std::string m_statusOwner;
    std::string m_portalOwner;
    /// How many times the portal's name has changed hands: a reply to a read made before the
    /// last change comes from an owner that may be gone, and is dropped.
    unsigned long m_portalOwnerChanges = 0;
    bool m_isEnabled = false;
    bool m_screenReaderEnabled = false;
    bool m_accessibilityWanted = false;
    bool m_addressRequested = false;
    std::unique_ptr<BusConnection> m_accessibility;
    std::unique_ptr<AccessibilityBridge> m_bridge;
    ui::DesktopSettings m_settings;
    std::vector<ui::Appearance> m_appearances { ui::Appearance::Light };
    long m_appearanceChanges = 0;
};

} // namespace host
