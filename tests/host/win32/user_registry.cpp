// The user's registry in tests: a value of any type set for a test and put back after it.
#include "tests/host/win32/user_registry.h"

#include <gtest/gtest.h>

namespace host::test {
namespace {

// Each UTF-16 unit becomes one char by conversion alone, so only ASCII names read as written. It
// feeds only the failure messages below.
std::string narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

} // namespace

RegistryValue RegistryValue::dword(DWORD value)
{
    // The DWORD's bytes are copied in memory order, which is little-endian on Windows as REG_DWORD
    // expects: dword(1) gives 1, 0, 0, 0.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    return { REG_DWORD, { bytes, bytes + sizeof value } };
}

ScopedUserValue::ScopedUserValue(std::wstring key, std::wstring name)
    : m_key(std::move(key))
    , m_name(std::move(name))
{
    HKEY opened = nullptr;
    // Any failure to open counts as the key being absent, not only a missing key.
    m_keyExisted = RegOpenKeyExW(HKEY_CURRENT_USER, m_key.c_str(), 0, KEY_QUERY_VALUE, &opened)
        == ERROR_SUCCESS;
    if (!m_keyExisted)
        return;
    DWORD type = REG_NONE;
    DWORD size = 0;
    // The first query passes no buffer and so gets only the type and size; the second reads the
    // bytes. If either query fails, m_previous stays empty and the value is treated as absent.
    if (RegQueryValueExW(opened, m_name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        RegistryValue previous { type, std::vector<std::uint8_t>(size) };
        if (RegQueryValueExW(opened, m_name.c_str(), nullptr, &type, previous.bytes.data(), &size)
            == ERROR_SUCCESS) {
            // The second call reports the bytes it actually wrote, which can be fewer than the
            // size from the first call.
            previous.bytes.resize(size);
            m_previous = std::move(previous);
        }
    }
    RegCloseKey(opened);
}

// Delegating first saves the old value before this constructor writes over it.
ScopedUserValue::ScopedUserValue(std::wstring key, std::wstring name, DWORD value)
    : ScopedUserValue(std::move(key), std::move(name))
{
    set(value);
}

ScopedUserValue::~ScopedUserValue()
{
    if (m_previous) {
        set(*m_previous);
        return;
    }
    RegDeleteKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str());
    // RegDeleteKeyW refuses a key with subkeys, so such a key stays.
    if (!m_keyExisted)
        RegDeleteKeyW(HKEY_CURRENT_USER, m_key.c_str());
}

void ScopedUserValue::set(const RegistryValue& value)
{
    const LSTATUS status = RegSetKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str(),
        value.type, value.bytes.data(), static_cast<DWORD>(value.bytes.size()));
    // ASSERT_EQ here returns from set only; the calling test goes on.
    ASSERT_EQ(status, ERROR_SUCCESS) << "cannot set HKCU\\" << narrow(m_key) << " "
                                     << narrow(m_name) << ", Windows error " << status;
}

void ScopedUserValue::remove(bool withKey)
{
    const LSTATUS status = withKey
        ? RegDeleteKeyW(HKEY_CURRENT_USER, m_key.c_str())
        : RegDeleteKeyValueW(HKEY_CURRENT_USER, m_key.c_str(), m_name.c_str());
    // ERROR_FILE_NOT_FOUND passes, so removing something already gone succeeds, as when remove()
    // is called twice.
    ASSERT_TRUE(status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND)
        << "cannot delete HKCU\\" << narrow(m_key) << (withKey ? "" : " " + narrow(m_name))
        << ", Windows error " << status;
}

} // namespace host::test
