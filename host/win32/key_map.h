// Windows' virtual keys as the view layer's keys.
#pragma once

#include "ui/view/input_event.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace host {

/// The key of a virtual key (WM_KEYDOWN's wParam): letters, digits (the keypad's too), F1 to
/// F12, editing and arrow keys, modifiers of either side; others are Unidentified.
ui::LogicalKey logicalKeyOf(WPARAM virtualKey);

} // namespace host
