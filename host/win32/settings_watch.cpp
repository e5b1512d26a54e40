// Waking the window when the user's text size changes: a watch on the registry key that holds it.
#include "host/win32/settings_watch.h"

#include "host/win32/desktop_settings.h"
#include "host/win32/host_error.h"

namespace host {
namespace {

constexpr std::size_t parentEvent = 0;
constexpr std::size_t keyEvent = 1;

/// Asks the system to signal `event` at the next change of `key` of the kinds in `filter`, once.
bool watch(HKEY key, DWORD filter, HANDLE event)
{
    return RegNotifyChangeKeyValue(key, FALSE, filter, event, TRUE) == ERROR_SUCCESS;
}

} // namespace

SettingsWatch::SettingsWatch()
{
    for (HANDLE& event : m_events) {
        // Auto-reset: the wait that reports a signal takes it.
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (event == nullptr) {
            const DWORD error = GetLastError();
            for (const HANDLE made : m_events) {
                if (made != nullptr)
                    CloseHandle(made);
            }
            throw HostError("CreateEventW failed", error);
        }
    }
    // The parent first: a key made after this is reported, one made before it is opened below.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, accessibilityParentPath, 0, KEY_NOTIFY, &m_parent)
        != ERROR_SUCCESS)
        m_parent = nullptr;
    else if (!watch(m_parent, REG_NOTIFY_CHANGE_NAME, m_events[parentEvent])) {
        RegCloseKey(m_parent);
        m_parent = nullptr;
    }
    watchKey();
}

SettingsWatch::~SettingsWatch()
{
    if (m_key != nullptr)
        RegCloseKey(m_key);
    if (m_parent != nullptr)
        RegCloseKey(m_parent);
    for (const HANDLE event : m_events)
        CloseHandle(event);
}

void SettingsWatch::rearm(std::size_t index)
{
    if (index == parentEvent) {
        if (m_parent != nullptr
            && !watch(m_parent, REG_NOTIFY_CHANGE_NAME, m_events[parentEvent])) {
            RegCloseKey(m_parent);
            m_parent = nullptr;
        }
        // A subkey came or went, perhaps this one: the handle open may be of a deleted key.
        closeKey();
        watchKey();
        return;
    }
    if (m_key != nullptr && watch(m_key, REG_NOTIFY_CHANGE_LAST_SET, m_events[keyEvent]))
        return;
    // The key was deleted (ERROR_KEY_DELETED): the parent reports it when it is made again.
    closeKey();
    watchKey();
}

void SettingsWatch::watchKey()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, accessibilityKeyPath, 0, KEY_NOTIFY, &key)
        != ERROR_SUCCESS)
        return;
    if (!watch(key, REG_NOTIFY_CHANGE_LAST_SET, m_events[keyEvent])) {
        RegCloseKey(key);
        return;
    }
    m_key = key;
}

void SettingsWatch::closeKey()
{
    if (m_key == nullptr)
        return;
    RegCloseKey(m_key);
    m_key = nullptr;
    // Closing a watched key signals its event, for a change that did not happen.
    ResetEvent(m_events[keyEvent]);
}

} // namespace host
