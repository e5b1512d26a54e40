// The window's semantics tree served as AT-SPI2 objects on the accessibility bus.
#pragma once

#include "host/linux/bus_connection.h"
#include "host/linux/desktop_session.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class SemanticsTree;
}

namespace host {

/// What the bridge reads about the window; its owner keeps it up to date.
struct AccessibleWindow {
    std::string applicationName;
    /// Null until the view layer has laid out a frame.
    std::shared_ptr<const ui::SemanticsTree> semantics;
    /// Physical pixels per logical pixel.
    double scale = 1.0;
    /// Whether the window has the keyboard focus.
    bool active = false;
    /// Where the window's top-left corner is on the screen, in physical pixels.
    std::function<std::optional<ScreenPoint>()> screenOrigin;
};

/// Serves, on one accessibility bus connection, an application object
/// (/org/a11y/atspi/accessible/root) whose one child is the semantics tree's window, every node
/// below it (/org/a11y/atspi/accessible/<id>), and an empty cache (/org/a11y/atspi/cache).
/// Extents are in physical pixels, rounded outwards. Every answer is read from the tree as it
/// is at the time of the call; nothing is kept between calls but the registry's reference.
class AccessibilityBridge {
public:
    AccessibilityBridge(BusConnection& bus, const AccessibleWindow& window);
    AccessibilityBridge(const AccessibilityBridge&) = delete;
    AccessibilityBridge& operator=(const AccessibilityBridge&) = delete;

    /// Announces the application to the registry; the connection must have its unique name.
    void embed();
    /// Tells the registry that the application leaves (without waiting for anything).
    void unembed();

    /// The window gained or lost the keyboard focus (AccessibleWindow::active): window
    /// activation and the frame's active state, as screen readers expect them.
    void activeChanged();
    /// The tree was `previous` and is now AccessibleWindow::semantics: children added and
    /// removed, and names that changed, are announced.
    void semanticsChanged(const ui::SemanticsTree* previous);

    /// Answers a method call to any object path: the application's objects, an error for the
    /// rest (UnknownObject, UnknownInterface, UnknownMethod, InvalidArgs). False for messages
    /// that are not method calls.
    bool handle(DBusMessage& message);

    class Target;

private:
    std::string uniqueName() const { return m_bus.uniqueName(); }
    void answerProperties(
        const Target& target, DBusMessage& call, const char* member, MessageWriter& out);

    BusConnection& m_bus;
    const AccessibleWindow& m_window;
    bool m_embedded = false;
    /// The registry's desktop object, the application's parent; empty until Embed answers.
    std::string m_desktopName;
    std::string m_desktopPath;
    /// What the registry numbered the application (Application.Id).
    std::int32_t m_applicationId = 0;
};

} // namespace host
