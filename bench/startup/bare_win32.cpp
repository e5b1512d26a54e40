// The least a Win32 program can do to show the page's colours: a window class, a 1280 × 720
// client area filled in WM_PAINT with the top bar's colour above and the background below. The
// floor that new-version-installer.exe's start-up time and memory are measured against.
#include <windows.h>

namespace {

constexpr int clientWidth = 1280;
constexpr int clientHeight = 720;
constexpr int topBarHeight = 64;
// The page's colours at the default seed: the top bar (0xD3BBFF) and the surface (0xFFFBFF).
constexpr COLORREF topBarColor = RGB(0xD3, 0xBB, 0xFF);
constexpr COLORREF backgroundColor = RGB(0xFF, 0xFB, 0xFF);

void paint(HWND window)
{
    PAINTSTRUCT paintStruct {};
    const HDC context = BeginPaint(window, &paintStruct);
    if (context == nullptr)
        return;
    RECT client {};
    GetClientRect(window, &client);
    const RECT topBar { 0, 0, client.right, topBarHeight };
    const RECT body { 0, topBarHeight, client.right, client.bottom };
    const HBRUSH topBarBrush = CreateSolidBrush(topBarColor);
    const HBRUSH backgroundBrush = CreateSolidBrush(backgroundColor);
    FillRect(context, &topBar, topBarBrush);
    FillRect(context, &body, backgroundBrush);
    DeleteObject(topBarBrush);
    DeleteObject(backgroundBrush);
    EndPaint(window, &paintStruct);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        paint(window);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    WNDCLASSEXW windowClass {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"BareWin32Window";
    if (RegisterClassExW(&windowClass) == 0)
        return 1;
    RECT frame { 0, 0, clientWidth, clientHeight };
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"Bare Win32 window",
        WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, frame.right - frame.left,
        frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr)
        return 1;
    ShowWindow(window, showCommand);
    UpdateWindow(window);
    MSG message {};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
