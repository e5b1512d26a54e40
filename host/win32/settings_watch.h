// Waking the window when the user's text size changes: a watch on the registry key that holds it.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <windows.h>

namespace host {

/// Watches HKCU\Software\Microsoft\Accessibility, where Windows keeps the text size, for any
/// change of its values, and its parent HKCU\Software\Microsoft for subkeys made or deleted:
/// the system reports no deletion of a watched key itself, and the key may not exist yet (a
/// user who never changed an accessibility setting). When the parent reports, the key is
/// opened afresh. Nothing is ever created in the user's registry.
///
/// Each watch has its own event (events()), to wait for with the window's messages; after one
/// is signalled, rearm(index) watches again before the settings are read, so that no later
/// change goes unseen. What cannot be watched (no access, no such parent) is left unwatched:
/// its event is never signalled. Lives on the thread that made it, as the system ends the
/// watches of a thread that exits.
class SettingsWatch {
public:
    /// Throws HostError only when the events cannot be made.
    SettingsWatch();
    /// Closes the keys (which ends their watches) and the events.
    ~SettingsWatch();
    SettingsWatch(const SettingsWatch&) = delete;
    SettingsWatch& operator=(const SettingsWatch&) = delete;

    /// The events: signalled when the key's values or the parent's subkeys may have changed.
    std::span<const HANDLE> events() const { return m_events; }
    /// After events()[index] was signalled (index < events().size()): watches again.
    void rearm(std::size_t index);

private:
    /// (Re)opens the key, if it exists now, and watches it.
    void watchKey();
    /// Closes the key and takes back the signal that closing a watched key gives.
    void closeKey();

    /// The parent's event, then the key's.
    std::array<HANDLE, 2> m_events {};
    HKEY m_parent = nullptr;
    HKEY m_key = nullptr;
};

} // namespace host
