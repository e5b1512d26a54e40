// UI Automation for the provider: the functions it calls, loaded from the system folder on first
// use, and the identifiers mingw-w64's headers lack.
#pragma once

#include <memory>
#include <windows.h>
// After windows.h: the UI Automation headers need what it defines.
#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

namespace host::uia {

// <uiautomation.h>, which holds these, does not compile as C++ with mingw-w64: its API header
// names a parameter `new`.
constexpr CONTROLTYPEID textControlType = 50020;
constexpr CONTROLTYPEID windowControlType = 50032;
/// UIA_HeadingLevelPropertyId's values: HeadingLevel_None, then HeadingLevel1 to HeadingLevel9.
constexpr int headingLevelNone = 80050;
constexpr int headingLevel1 = 80051;
constexpr int headingLevel9 = 80059;
/// The first element of a runtime id that UI Automation completes with the window's own.
constexpr int appendRuntimeId = 3;
/// The object id that WM_GETOBJECT carries in lParam for a UI Automation client.
constexpr LONG rootObjectId = -25;
constexpr HRESULT elementNotAvailable = static_cast<HRESULT>(0x80040201);
constexpr HRESULT invalidOperation = static_cast<HRESULT>(0x80131509);
constexpr HRESULT timeout = static_cast<HRESULT>(0x80131505);

/// The functions of uiautomationcore.dll and oleaut32.dll the provider calls. Neither DLL is
/// imported: nothing of them is loaded before a client asks for the window's provider.
struct Api {
    LRESULT(WINAPI* returnRawElementProvider)
    (HWND window, WPARAM wParam, LPARAM lParam, IRawElementProviderSimple* provider);
    HRESULT(WINAPI* hostProviderFromHwnd)(HWND window, IRawElementProviderSimple** provider);
    HRESULT(WINAPI* disconnectProvider)(IRawElementProviderSimple* provider);
    BSTR(WINAPI* sysAllocStringLen)(const OLECHAR* text, UINT length);
    SAFEARRAY*(WINAPI* safeArrayCreateVector)(VARTYPE type, LONG lowerBound, ULONG count);
    HRESULT(WINAPI* safeArrayPutElement)(SAFEARRAY* array, LONG* index, void* value);
    HRESULT(WINAPI* safeArrayDestroy)(SAFEARRAY* array);
};

/// The API, loaded on the first call from the system folder only (never from the program's
/// folder); nullptr when a DLL or a function is missing, which later calls remember. The DLLs
/// stay loaded for the life of the process: the system may hold providers until it ends.
const Api* loadApi();

/// Releases one reference to a COM object.
struct ComRelease {
    template <typename Interface> void operator()(Interface* object) const noexcept
    {
        object->Release();
    }
};
/// One counted reference to a COM object, released when the holder goes.
template <typename Interface> using ComRef = std::unique_ptr<Interface, ComRelease>;

} // namespace host::uia
