// A window's client area as the screen shows it.
#include "tests/host/win32/screen_capture.h"

#include <cstddef>
#include <cstdint>

namespace host::test {

bool placeClientAtOrigin(HWND window)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        RECT frame {};
        GetWindowRect(window, &frame);
        POINT origin {};
        ClientToScreen(window, &origin);
        if (origin.x == 0 && origin.y == 0)
            return true;
        SetWindowPos(window, nullptr, frame.left - origin.x, frame.top - origin.y, 0, 0,
            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return false;
}

ui::Surface captureClientArea(HWND window, int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    POINT origin {};
    ClientToScreen(window, &origin);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down, as a Surface is
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ui::Surface result;
    if (bitmap != nullptr) {
        const HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY)) {
            result.reset(width, height);
            const auto* pixels = static_cast<const std::uint32_t*>(bits);
            const std::size_t count
                = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            for (std::size_t i = 0; i < count; ++i)
                result.data()[i] = pixels[i] | 0xFF000000u;
        }
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return result;
}

} // namespace host::test
