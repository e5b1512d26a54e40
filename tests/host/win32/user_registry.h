// The user's registry in tests: a value of any type set for a test and put back after it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace host::test {

/// A registry value's type and bytes, as RegSetValueExW takes them.
struct RegistryValue {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> bytes;

    static RegistryValue dword(DWORD value);
};

/// One value under HKEY_CURRENT_USER, whatever its type, for the lifetime of the object. It
/// puts back what was there, or deletes the value if there was none, and deletes the key too
/// if the key was not there before (and has no subkeys now).
class ScopedUserValue {
public:
    ScopedUserValue(std::wstring key, std::wstring name);
    /// The same, set to the DWORD `value` at once.
    ScopedUserValue(std::wstring key, std::wstring name, DWORD value);
    ~ScopedUserValue();
    ScopedUserValue(const ScopedUserValue&) = delete;
    ScopedUserValue& operator=(const ScopedUserValue&) = delete;

    /// Whether the key existed when the object was made.
    bool keyExisted() const { return m_keyExisted; }

    /// Writes the value, making the key if it is missing.
    void set(const RegistryValue& value);
    void set(DWORD value) { set(RegistryValue::dword(value)); }
    /// Deletes the value, or with `withKey` the whole key (which must have no subkeys).
    void remove(bool withKey = false);

private:
    std::wstring m_key;
    std::wstring m_name;
    bool m_keyExisted = false;
    std::optional<RegistryValue> m_previous;
};

} // namespace host::test
