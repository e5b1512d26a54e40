// The caption's colours: a dark title bar on a dark desktop, asked of the desktop's compositor.
#pragma once

#include "ui/view/desktop_settings.h"

#include <functional>
#include <windows.h>

namespace host {

/// How the window asks the system for an attribute of its frame: DwmSetWindowAttribute's
/// shape. The window is given one (tests give their own, since Wine draws its captions alike
/// whatever is asked).
using WindowAttributeSetter
    = std::function<HRESULT(HWND window, DWORD attribute, const void* value, DWORD size)>;

/// The attribute that asks for a dark caption (a BOOL), from Windows 10 20H1 on, and the one
/// that asked for it before.
inline constexpr DWORD darkCaptionAttribute = 20;
inline constexpr DWORD earlyDarkCaptionAttribute = 19;

/// The system's DwmSetWindowAttribute, from dwmapi.dll in System32 (never from elsewhere),
/// loaded on the first call; E_NOTIMPL where the library or the function is missing.
HRESULT setSystemWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size);

/// Asks for a dark caption when `appearance` is dark and a light one when it is light:
/// darkCaptionAttribute, and earlyDarkCaptionAttribute with the same value when the system
/// refuses it. Whether either was taken; if not, the caption stays as the system draws it.
bool requestCaptionAppearance(
    const WindowAttributeSetter& setAttribute, HWND window, ui::Appearance appearance);

} // namespace host
