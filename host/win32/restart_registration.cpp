// Starting again after an update: the registration an installer's Restart Manager reads to start
// the program again once it has closed it.
#include "host/win32/restart_registration.h"

namespace host {

HRESULT registerSystemRestart(const wchar_t* commandLine, DWORD flags)
{
    return RegisterApplicationRestart(commandLine, flags);
}

bool registerForRestart(const RestartRegistrar& registrar)
{
    return SUCCEEDED(registrar(L"", restartFlags));
}

} // namespace host
