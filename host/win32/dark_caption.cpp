// The caption's colours: a dark title bar on a dark desktop, asked of the desktop's compositor.
#include "host/win32/dark_caption.h"

namespace host {
namespace {

using SetWindowAttributeFunction = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);

SetWindowAttributeFunction loadSetWindowAttribute()
{
    // The system folder only: a program run from Downloads must not pick up a dwmapi.dll left
    // there. Linking it would: the loader looks in the program's folder first for imports.
    const HMODULE library = LoadLibraryExW(L"dwmapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr)
        return nullptr;
    // The usual detour through a generic function pointer: FARPROC has no prototype.
    return reinterpret_cast<SetWindowAttributeFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(library, "DwmSetWindowAttribute")));
}

} // namespace

HRESULT setSystemWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size)
{
    static const SetWindowAttributeFunction function = loadSetWindowAttribute();
    if (function == nullptr)
        return E_NOTIMPL;
    return function(window, attribute, value, size);
}

bool requestCaptionAppearance(
    const WindowAttributeSetter& setAttribute, HWND window, ui::Appearance appearance)
{
    const BOOL dark = appearance == ui::Appearance::Dark ? TRUE : FALSE;
    // Windows 10 before 20H1 knows the attribute by its earlier number only.
    for (const DWORD attribute : { darkCaptionAttribute, earlyDarkCaptionAttribute }) {
        if (SUCCEEDED(setAttribute(window, attribute, &dark, sizeof dark)))
            return true;
    }
    return false;
}

} // namespace host
