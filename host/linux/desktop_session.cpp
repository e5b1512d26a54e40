// The session bus's accessibility status and settings portal, and the accessibility bus.
#include "host/linux/desktop_session.h"

#include "host/linux/accessibility_bridge.h"
#include "host/linux/bus_connection.h"
#include "ui/view/window_binding.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace host {
namespace {

// The accessibility bus launcher's well-known name, object path and status interface. The name is
// both the destination of calls and the sender required in match rules.
constexpr const char* a11yBusName = "org.a11y.Bus";
constexpr const char* a11yBusPath = "/org/a11y/bus";
constexpr const char* statusInterface = "org.a11y.Status";
// The settings portal's name, path and interface, used the same way.
constexpr const char* portalName = "org.freedesktop.portal.Desktop";
constexpr const char* portalPath = "/org/freedesktop/portal/desktop";
constexpr const char* settingsInterface = "org.freedesktop.portal.Settings";
/// What a portal without the setting asked for answers.
constexpr const char* portalNotFound = "org.freedesktop.portal.Error.NotFound";
/// How many of the appearances the portal has given are kept for the stats, the first one
/// included.
constexpr std::size_t keptAppearances = 16;

/// Where the portal keeps a setting.
struct PortalKey {
    const char* settingNamespace;
    const char* key;
};
// The portal gives this value as a 32-bit number, which takePortalSetting reads.
constexpr PortalKey appearanceKey { "org.freedesktop.appearance", "color-scheme" };
/// GNOME's own key, which the portal passes on from the desktop's settings.
constexpr PortalKey textScaleKey { "org.gnome.desktop.interface", "text-scaling-factor" };

/// Where the portal keeps `setting`, a DesktopSession::PortalSetting (private to the class).
template <typename Setting> PortalKey keyOf(Setting setting)
{
    // Every value other than Appearance gives the text scale key.
    return setting == Setting::Appearance ? appearanceKey : textScaleKey;
}

/// The value inside any number of variants (ReadOne gives one, Read one more, and a portal
/// may wrap it further).
DBusMessageIter unwrapVariants(DBusMessageIter value)
{
    // Takes the iterator by value and steps one level inward per pass. For a Read reply of a v
    // holding a v holding a u, two passes leave it on the u.
    while (dbus_message_iter_get_arg_type(&value) == DBUS_TYPE_VARIANT) {
        DBusMessageIter inner;
        dbus_message_iter_recurse(&value, &inner);
        value = inner;
    }
    return value;
}

bool isMethodReturn(DBusMessage& message)
{
    return dbus_message_get_type(&message) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
}

// Empty when the message carries no sender. handleSessionSignal refuses an empty sender, so it
// never matches an owner that is still unknown.
std::string senderOf(DBusMessage& message)
{
    const char* sender = dbus_message_get_sender(&message);
    return sender != nullptr ? sender : "";
}

/// The flags of org.a11y.Status that `properties` (an a{sv}) holds.
void readStatusFlags(DBusMessageIter& properties, bool& isEnabled, bool& screenReaderEnabled)
{
    // Only boolean values and only the two names are read. A flag not in the array leaves its
    // variable as it was, so a PropertiesChanged that names one flag keeps the other.
    DBusMessageIter entries;
    dbus_message_iter_recurse(&properties, &entries);
    for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next(&entries)) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&entries, &entry);
        const char* name = nullptr;
        // The key is a string because every caller checks for an a{sv} signature first, so
        // get_basic fills a const char*.
        dbus_message_iter_get_basic(&entry, &name);
        dbus_message_iter_next(&entry);
        DBusMessageIter value;
        dbus_message_iter_recurse(&entry, &value);
        if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN)
            continue;
        dbus_bool_t flag = FALSE;
        dbus_message_iter_get_basic(&value, &flag);
        if (std::strcmp(name, "IsEnabled") == 0)
            isEnabled = flag;
        else if (std::strcmp(name, "ScreenReaderEnabled") == 0)
            screenReaderEnabled = flag;
    }
}

std::string nameOwnerRule(const char* name)
{
    // DBUS_SERVICE_DBUS and DBUS_INTERFACE_DBUS are string literals joined at compile time. arg0
    // limits the rule to owner changes of `name` alone.
    return std::string("type='signal',sender='" DBUS_SERVICE_DBUS
                       "',interface='" DBUS_INTERFACE_DBUS "',member='NameOwnerChanged',arg0='")
        + name + "'";
}

} // namespace

DesktopSession::DesktopSession(
    DesktopWindow& window, std::string applicationName, PortalSettings followed)
    : m_window(window)
    , m_followed(followed)
    , m_state(std::make_unique<AccessibleWindow>())
{
    // m_state is made in the constructor, so the application name and screen origin are in place
    // before any bus opens. The origin is asked of the window each time it is read.
    m_state->applicationName = std::move(applicationName);
    m_state->screenOrigin = [this] { return m_window.screenOrigin(); };
}

DesktopSession::~DesktopSession()
{
    // The bridge unembeds while its bus still exists, and the accessibility bus goes before the
    // session bus.
    closeAccessibilityBus();
    m_session.reset();
}

DesktopBusAddresses DesktopBusAddresses::announced(std::string accessibilityBus)
{
    DesktopBusAddresses addresses;
    // An unset variable leaves sessionBus empty, and connect then skips the session bus.
    if (const char* session = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
        addresses.sessionBus = session;
    addresses.accessibilityBus = std::move(accessibilityBus);
    return addresses;
}

void DesktopSession::connect(const DesktopBusAddresses& addresses)
{
    // Only the first call counts; a later one does nothing, even with other addresses.
    if (m_connectCalled)
        return;
    m_connectCalled = true;
    m_announcedAccessibilityBus = addresses.accessibilityBus;
    if (!addresses.sessionBus.empty())
        m_session = BusConnection::open(addresses.sessionBus, AddressOrigin::Environment, nullptr);
    // A null result (no libdbus, a refused address, or too many connecting) falls back to the
    // announced accessibility bus.
    if (!m_session) {
        openAnnouncedAccessibilityBus();
        return;
    }
    // The handler answers nothing, so every method call on the session bus gets UnknownMethod;
    // only signals are looked at.
    m_session->setMessageHandler([this](DBusMessage& message) {
        if (dbus_message_get_type(&message) == DBUS_MESSAGE_TYPE_SIGNAL)
            handleSessionSignal(message);
        return false;
    });
    // The rules go first, so that no change between them and the first answers is missed.
    m_session->addMatch(nameOwnerRule(a11yBusName));
    m_session->addMatch(nameOwnerRule(portalName));
    m_session->addMatch(std::string("type='signal',sender='") + a11yBusName
        + "',interface='" DBUS_INTERFACE_PROPERTIES "',member='PropertiesChanged',path='"
        + a11yBusPath + "',arg0='" + statusInterface + "'");
    // Each followed setting gets its own rule with arg0 and arg1, so the bus routes only changes
    // of that namespace and key.
    for (const auto setting : { PortalSetting::Appearance, PortalSetting::TextScale }) {
        if (!follows(setting))
            continue;
        const PortalKey where = keyOf(setting);
        m_session->addMatch(std::string("type='signal',sender='") + portalName + "',interface='"
            + settingsInterface + "',member='SettingChanged',path='" + portalPath + "',arg0='"
            + where.settingNamespace + "',arg1='" + where.key + "'");
    }
    // Both reads use m_session, which is set at this point.
    readAccessibilityStatus();
    readPortalSettings();
}

bool DesktopSession::isConnected() const { return m_session || m_accessibility; }

void DesktopSession::setSemantics(std::shared_ptr<const ui::SemanticsTree> semantics)
{
    // The previous tree is held until semanticsChanged returns, so the bridge can still reach it.
    auto previous = std::exchange(m_state->semantics, std::move(semantics));
    if (m_bridge)
        m_bridge->semanticsChanged(previous.get());
}

void DesktopSession::setScale(double scale) { m_state->scale = scale; }

void DesktopSession::setActive(bool active)
{
    // Equal values return early, so the bridge hears only real changes.
    if (m_state->active == active)
        return;
    m_state->active = active;
    if (m_bridge)
        m_bridge->activeChanged();
}

int DesktopSession::addPollDescriptors(std::vector<pollfd>& descriptors) const
{
    // Starting from -1, a bus that returns -1 adds no limit; otherwise the smallest wait wins.
    // Session 200 with accessibility -1 gives 200, and 200 with 0 gives 0.
    int wait = -1;
    for (const auto* bus : { m_session.get(), m_accessibility.get() }) {
        if (bus == nullptr)
            continue;
        const int busWait = bus->addPollDescriptors(descriptors);
        if (busWait >= 0)
            wait = wait < 0 ? busWait : std::min(wait, busWait);
    }
    return wait;
}

void DesktopSession::handlePollResults(std::span<const pollfd> descriptors)
{
    if (m_session)
        m_session->handlePollResults(descriptors);
    // The session's signals may have opened or closed it meanwhile.
    if (m_accessibility)
        m_accessibility->handlePollResults(descriptors);
    // Buses are dropped only after both have handled their results, so neither is destroyed while
    // its own handlePollResults runs.
    dropLostBuses();
}

void DesktopSession::openAnnouncedAccessibilityBus()
{
    // No session bus to ask whether accessibility is on: a display server that announces an
    // accessibility bus has one because it is.
    if (m_announcedAccessibilityBus.empty() || m_accessibility)
        return;
    // Marked as wanted, so the GetAddress reply and dropLostBuses treat this bus like one the
    // status turned on.
    m_accessibilityWanted = true;
    openAccessibilityBus(m_announcedAccessibilityBus);
}

void DesktopSession::dropLostBuses()
{
    if (m_accessibility && !m_accessibility->isConnected()) {
        // The bridge holds a reference to the bus, so it goes first; no unembed is sent over a bus
        // that is already gone.
        m_bridge.reset();
        m_accessibility.reset();
        // Until the status says again that accessibility is on: a bus that keeps failing is
        // not retried in a loop.
        m_accessibilityWanted = false;
    }
    if (m_session && !m_session->isConnected()) {
        // A session bus that never answered Hello (it could not be reached, or gave up on us)
        // is as good as none.
        const bool neverAnswered = m_session->uniqueName().empty();
        m_session.reset();
        // A session bus lost after it had a name does not fall back; only one that never answered
        // opens the announced bus.
        if (neverAnswered)
            openAnnouncedAccessibilityBus();
    }
}

void DesktopSession::handleSessionSignal(DBusMessage& message)
{
    const std::string sender = senderOf(message);
    if (dbus_message_is_signal(&message, DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
        const char* name = nullptr;
        const char* oldOwner = nullptr;
        const char* newOwner = nullptr;
        // Only the bus daemon itself may report owner changes. Any other sender, or arguments that
        // are not three strings, is ignored.
        if (sender != DBUS_SERVICE_DBUS
            || !dbus_message_get_args(&message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
                &oldOwner, DBUS_TYPE_STRING, &newOwner, DBUS_TYPE_INVALID))
            return;
        if (std::strcmp(name, a11yBusName) == 0) {
            // The owner becomes the only sender whose PropertiesChanged is accepted; an empty
            // newOwner means the name was released.
            m_statusOwner = newOwner;
            if (*newOwner != '\0') {
                readAccessibilityStatus();
                return;
            }
            m_isEnabled = false;
            m_screenReaderEnabled = false;
            // With no launcher, both flags go false and the accessibility bus is closed.
            setAccessibilityWanted(false);
        } else if (std::strcmp(name, portalName) == 0) {
            m_portalOwner = newOwner;
            // Counting every change, departures included, lets readPortalSetting recognise replies
            // asked of an earlier owner.
            ++m_portalOwnerChanges;
            // A portal that leaves takes no setting with it: the last one stays.
            if (*newOwner != '\0')
                readPortalSettings();
        }
        return;
    }
    if (dbus_message_is_signal(&message, DBUS_INTERFACE_PROPERTIES, "PropertiesChanged")) {
        // Until an owner is known, nothing is accepted. has_signature checks the whole body, so
        // the reads below stay within it.
        if (sender.empty() || sender != m_statusOwner
            || !dbus_message_has_path(&message, a11yBusPath)
            || !dbus_message_has_signature(&message, "sa{sv}as"))
            return;
        DBusMessageIter arguments;
        dbus_message_iter_init(&message, &arguments);
        const char* interface = nullptr;
        dbus_message_iter_get_basic(&arguments, &interface);
        if (std::strcmp(interface, statusInterface) != 0)
            return;
        dbus_message_iter_next(&arguments);
        readStatusFlags(arguments, m_isEnabled, m_screenReaderEnabled);
        dbus_message_iter_next(&arguments);
        DBusMessageIter invalidated;
        dbus_message_iter_recurse(&arguments, &invalidated);
        // Only the first element is looked at: any invalidated name triggers a fresh GetAll, whose
        // reply sets both flags and the wanted state.
        if (dbus_message_iter_get_arg_type(&invalidated) == DBUS_TYPE_STRING) {
            // Changed without its new value: asked for again.
            readAccessibilityStatus();
            return;
        }
        // For example, IsEnabled false with ScreenReaderEnabled true still wants the bus.
        setAccessibilityWanted(m_isEnabled || m_screenReaderEnabled);
        return;
    }
    if (dbus_message_is_signal(&message, settingsInterface, "SettingChanged")) {
        if (sender.empty() || sender != m_portalOwner
            || !dbus_message_has_path(&message, portalPath)
            || !dbus_message_has_signature(&message, "ssv"))
            return;
        const char* settingNamespace = nullptr;
        const char* key = nullptr;
        DBusMessageIter arguments;
        dbus_message_iter_init(&message, &arguments);
        dbus_message_iter_get_basic(&arguments, &settingNamespace);
        dbus_message_iter_next(&arguments);
        dbus_message_iter_get_basic(&arguments, &key);
        dbus_message_iter_next(&arguments);
        // `arguments` now points at the variant. A namespace and key that match no followed
        // setting are dropped.
        for (const auto setting : { PortalSetting::Appearance, PortalSetting::TextScale }) {
            const PortalKey where = keyOf(setting);
            if (follows(setting) && std::strcmp(settingNamespace, where.settingNamespace) == 0
                && std::strcmp(key, where.key) == 0)
                takePortalSetting(setting, arguments);
        }
    }
}

void DesktopSession::readAccessibilityStatus()
{
    // Called only while m_session is set. Any reply that is not an a{sv} method return turns both
    // flags off.
    auto call = makeCall(a11yBusName, a11yBusPath, DBUS_INTERFACE_PROPERTIES, "GetAll");
    MessageWriter(*call).string(statusInterface);
    m_session->call(std::move(call), [this](DBusMessage& reply) {
        // No bus launcher running (ServiceUnknown): accessibility is off until one appears.
        bool isEnabled = false;
        bool screenReaderEnabled = false;
        if (isMethodReturn(reply) && dbus_message_has_signature(&reply, "a{sv}")) {
            // The reply's sender becomes the status owner, so its PropertiesChanged is accepted
            // even before any NameOwnerChanged.
            m_statusOwner = senderOf(reply);
            DBusMessageIter properties;
            dbus_message_iter_init(&reply, &properties);
            readStatusFlags(properties, isEnabled, screenReaderEnabled);
        }
        m_isEnabled = isEnabled;
        m_screenReaderEnabled = screenReaderEnabled;
        setAccessibilityWanted(isEnabled || screenReaderEnabled);
    });
}

void DesktopSession::setAccessibilityWanted(bool wanted)
{
    // Recorded before closing or requesting, because the GetAddress reply checks it when it
    // arrives.
    m_accessibilityWanted = wanted;
    if (!wanted) {
        closeAccessibilityBus();
        return;
    }
    if (!m_accessibility)
        requestAccessibilityBus();
}

void DesktopSession::requestAccessibilityBus()
{
    // Only one GetAddress is in flight at a time. With no session bus, whether lost or never
    // opened, nothing is asked.
    if (m_addressRequested || !m_session)
        return;
    m_addressRequested = true;
    m_session->call(
        makeCall(a11yBusName, a11yBusPath, a11yBusName, "GetAddress"), [this](DBusMessage& reply) {
            // Cleared first, so a later setAccessibilityWanted can ask again whatever this reply
            // holds.
            m_addressRequested = false;
            const char* address = nullptr;
            std::string found;
            if (isMethodReturn(reply)
                && dbus_message_get_args(
                    &reply, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID))
                found = address;
            // An error, or a launcher that gives no address, falls back to the address the display
            // announced, if any.
            if (found.empty())
                found = m_announcedAccessibilityBus;
            // The status may have changed while the address was on its way.
            if (m_accessibilityWanted && !m_accessibility && !found.empty())
                openAccessibilityBus(found);
        });
}

void DesktopSession::openAccessibilityBus(const std::string& address)
{
    // The Announced origin allows unix addresses only. The callback embeds once the bus has named
    // the connection, which happens from a later handlePollResults, after m_bridge is set below.
    m_accessibility = BusConnection::open(address, AddressOrigin::Announced, [this] {
        if (m_bridge)
            m_bridge->embed();
    });
    if (!m_accessibility)
        return;
    // The bridge keeps references to the bus and to m_state. closeAccessibilityBus and
    // dropLostBuses reset the bridge before the bus.
    m_bridge = std::make_unique<AccessibilityBridge>(*m_accessibility, *m_state);
    m_accessibility->setMessageHandler(
        [this](DBusMessage& message) { return m_bridge && m_bridge->handle(message); });
}

void DesktopSession::closeAccessibilityBus()
{
    if (m_bridge)
        m_bridge->unembed();
    m_bridge.reset();
    m_accessibility.reset();
}

bool DesktopSession::follows(PortalSetting setting) const
{
    return setting == PortalSetting::Appearance ? m_followed.appearance : m_followed.textScale;
}

void DesktopSession::readPortalSettings()
{
    // Each followed setting is asked with ReadOne first; readPortalSetting falls back per setting.
    for (const auto setting : { PortalSetting::Appearance, PortalSetting::TextScale }) {
        if (follows(setting))
            readPortalSetting(setting, false);
    }
}

void DesktopSession::readPortalSetting(PortalSetting setting, bool oldMethod)
{
    // ReadOne came with version 2 of the interface; Read wraps the value in one more variant.
    auto call = makeCall(portalName, portalPath, settingsInterface, oldMethod ? "Read" : "ReadOne");
    MessageWriter arguments(*call);
    const PortalKey where = keyOf(setting);
    arguments.string(where.settingNamespace);
    arguments.string(where.key);
    m_session->call(std::move(call),
        [this, setting, oldMethod, asked = m_portalOwnerChanges](DBusMessage& reply) {
            // Asked of an owner that has let the name go since: the new one is being asked.
            if (asked != m_portalOwnerChanges)
                return;
            if (!isMethodReturn(reply)) {
                // UnknownMethod on ReadOne means a portal without it: the setting is asked again
                // with Read, and oldMethod stops a second retry. NotFound restores the default,
                // and any other error keeps the current value.
                if (!oldMethod && dbus_message_is_error(&reply, DBUS_ERROR_UNKNOWN_METHOD))
                    readPortalSetting(setting, true);
                else if (dbus_message_is_error(&reply, portalNotFound))
                    takeDefault(setting);
                return;
            }
            // A return of any other shape is ignored.
            if (!dbus_message_has_signature(&reply, "v"))
                return;
            m_portalOwner = senderOf(reply);
            DBusMessageIter value;
            dbus_message_iter_init(&reply, &value);
            takePortalSetting(setting, value);
        });
}

void DesktopSession::takePortalSetting(PortalSetting setting, DBusMessageIter& value)
{
    DBusMessageIter inner = unwrapVariants(value);
    const int type = dbus_message_iter_get_arg_type(&inner);
    // Works on a copy, so a value of the wrong type leaves m_settings untouched.
    ui::DesktopSettings next = m_settings;
    if (setting == PortalSetting::Appearance) {
        // 0: no preference, 1: prefer dark, 2: prefer light.
        if (type != DBUS_TYPE_UINT32 && type != DBUS_TYPE_INT32)
            return;
        std::uint32_t scheme = 0;
        // An INT32 is read into the same four bytes, so 1 gives Dark for either type. Any other
        // value, 0 and 2 included, gives Light.
        dbus_message_iter_get_basic(&inner, &scheme);
        next.appearance = scheme == 1 ? ui::Appearance::Dark : ui::Appearance::Light;
    } else {
        if (type != DBUS_TYPE_DOUBLE)
            return;
        double factor = 0;
        dbus_message_iter_get_basic(&inner, &factor);
        // NaN, infinities, zero and negative factors are ignored; the rest go through
        // ui::clampTextScale.
        if (!std::isfinite(factor) || factor <= 0)
            return;
        next.textScale = ui::clampTextScale(factor);
    }
    applySettings(next);
}

void DesktopSession::takeDefault(PortalSetting setting)
{
    // The default is whatever a default-constructed DesktopSettings holds.
    ui::DesktopSettings next = m_settings;
    if (setting == PortalSetting::Appearance)
        next.appearance = ui::DesktopSettings {}.appearance;
    else
        next.textScale = ui::DesktopSettings {}.textScale;
    applySettings(next);
}

void DesktopSession::applySettings(const ui::DesktopSettings& settings)
{
    // Equal settings do nothing, so the window is told only of changes.
    if (settings == m_settings)
        return;
    if (settings.appearance != m_settings.appearance) {
        // The counter counts every change, while the list stops at keptAppearances. After 20
        // changes the count is 20 and the list holds the first 16.
        ++m_appearanceChanges;
        // Another process sets the pace of the changes: only the first few are kept.
        if (m_appearances.size() < keptAppearances)
            m_appearances.push_back(settings.appearance);
    }
    m_settings = settings;
    // The window is given the whole settings, not only the changed field.
    m_window.binding().setDesktopSettings(m_settings);
}

} // namespace host
