// Starting again after an update: the registration an installer's Restart Manager reads to start
// the program again once it has closed it.
#pragma once

#include <functional>
#include <windows.h>

namespace host {

/// How the window registers its process for a restart: RegisterApplicationRestart's shape. The
/// window is given one (tests give their own, since Wine keeps no registration to read back).
using RestartRegistrar = std::function<HRESULT(const wchar_t* commandLine, DWORD flags)>;

/// When the system starts the program again: after an update closed it (an installer's Restart
/// Manager) or restarted the computer; never after a crash or a hang, since the program holds no
/// work to recover and would likely meet the same fault again.
inline constexpr DWORD restartFlags = RESTART_NO_CRASH | RESTART_NO_HANG;

/// The system's RegisterApplicationRestart (kernel32, since Windows Vista).
HRESULT registerSystemRestart(const wchar_t* commandLine, DWORD flags);

/// Registers this process through `registrar` with restartFlags and an empty command line (the
/// program takes no arguments). Whether the system took it; when it did not, the program is not
/// started again after an update, and nothing else changes.
bool registerForRestart(const RestartRegistrar& registrar);

} // namespace host
