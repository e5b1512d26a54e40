// The exception for a failed Win32 call, carrying the system's error code.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace host {

/// A Win32 call that failed: what failed and the code it gave (GetLastError or an HRESULT).
/// what() holds both and the system's text for the code, e.g.
/// "CreateWindowExW failed (Windows error 1407: Cannot find window class.)".
class HostError : public std::runtime_error {
public:
    HostError(const std::string& what, std::uint32_t code);

    std::uint32_t code() const { return m_code; }

private:
    std::uint32_t m_code;
};

} // namespace host
