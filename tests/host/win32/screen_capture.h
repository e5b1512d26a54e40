// A window's client area as the screen shows it, for tests that compare what a window shows.
#pragma once

#include "ui/paint/surface.h"

#include <windows.h>

namespace host::test {

/// Moves `window` so that its client area starts at the screen's top-left corner (captures
/// read the screen, so nothing of it may hang off it); false when it is not there after five
/// tries. Across processes SetWindowPos returns once the window has handled the move.
bool placeClientAtOrigin(HWND window);

/// `width` × `height` pixels of the screen from the top-left of `window`'s client area, opaque
/// (the screen has no alpha); empty when the size is empty or the screen cannot be read.
ui::Surface captureClientArea(HWND window, int width, int height);

} // namespace host::test
