// UI Automation for the provider: the functions it calls, loaded from the system folder on first
// use, and the identifiers mingw-w64's headers lack.
#include "host/win32/uia_api.h"

namespace host::uia {
namespace {

/// Points `function` at `name` in `module`; false if it has none.
template <typename Function> bool find(HMODULE module, const char* name, Function& function)
{
    const FARPROC address = GetProcAddress(module, name);
    // The usual detour through a generic function pointer: FARPROC has no prototype.
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
    return address != nullptr;
}

std::unique_ptr<const Api> load()
{
    // The system folder only: a program run from Downloads must not pick up a DLL left there
    // under these names.
    const HMODULE core
        = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const HMODULE automation
        = LoadLibraryExW(L"oleaut32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (core == nullptr || automation == nullptr)
        return nullptr;
    auto api = std::make_unique<Api>();
    if (!find(core, "UiaReturnRawElementProvider", api->returnRawElementProvider)
        || !find(core, "UiaHostProviderFromHwnd", api->hostProviderFromHwnd)
        || !find(core, "UiaDisconnectProvider", api->disconnectProvider)
        || !find(automation, "SysAllocStringLen", api->sysAllocStringLen)
        || !find(automation, "SafeArrayCreateVector", api->safeArrayCreateVector)
        || !find(automation, "SafeArrayPutElement", api->safeArrayPutElement)
        || !find(automation, "SafeArrayDestroy", api->safeArrayDestroy))
        return nullptr;
    return api;
}

} // namespace

const Api* loadApi()
{
    static const std::unique_ptr<const Api> api = load();
    return api.get();
}

} // namespace host::uia
