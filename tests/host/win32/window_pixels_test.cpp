// The Win32 window's frames in its DIB section: painted there once, shown from there as they
// were painted, kept when no new DIB can be had, and deleted with the window.
#include "app/app.h"
#include "host/win32/dib_pixel_memory.h"
#include "host/win32/win32_window.h"
#include "tests/host/win32/launched_app.h"
#include "tests/support/pixel_compare.h"
#include "ui/paint/png.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

/// The DIB section the window's binding paints in, or nullptr when it paints elsewhere.
const host::DibPixelMemory* dibOf(const host::Win32Window& window)
{
    return dynamic_cast<const host::DibPixelMemory*>(window.binding().surface().memory());
}

/// Whether the last frame's pixels are all inside the bits of the window's DIB section, as
/// GDI describes that bitmap (and not, say, in a copy on the heap).
::testing::AssertionResult frameIsInTheDib(const host::Win32Window& window)
{
    const ui::Surface& surface = window.binding().surface();
    const host::DibPixelMemory* dib = dibOf(window);
    if (dib == nullptr || dib->bitmap() == nullptr)
        return ::testing::AssertionFailure() << "the frame is not in a DIB section";
    DIBSECTION section {};
    if (GetObjectW(dib->bitmap(), sizeof section, &section) != sizeof section)
        return ::testing::AssertionFailure() << "the bitmap is not a DIB section";
    // GDI reports the height without its sign: the pixels read back show which way up it is.
    if (section.dsBm.bmBitsPixel != 32)
        return ::testing::AssertionFailure()
            << "the DIB has " << section.dsBm.bmBitsPixel << " bits a pixel, not 32";
    if (GetCurrentObject(dib->context(), OBJ_BITMAP) != dib->bitmap())
        return ::testing::AssertionFailure() << "the DIB is not selected into its memory DC";
    const auto* begin = static_cast<const ui::Argb*>(section.dsBm.bmBits);
    const auto* end
        = begin + std::size_t(section.dsBm.bmWidth) * std::size_t(section.dsBm.bmHeight);
    const ui::Argb* first = surface.data();
    const ui::Argb* last = first + std::size_t(surface.width()) * std::size_t(surface.height());
    if (first < begin || last > end)
        return ::testing::AssertionFailure()
            << "the " << surface.width() << "x" << surface.height()
            << " frame is not inside the DIB's " << section.dsBm.bmWidth << "x"
            << section.dsBm.bmHeight << " pixels";
    return ::testing::AssertionSuccess();
}

/// What the window's client area holds, read back from its DC (without CreateDIBSection).
ui::Surface clientPixels(HWND window)
{
    RECT client {};
    GetClientRect(window, &client);
    const int width = client.right;
    const int height = client.bottom;
    const HDC windowContext = GetDC(window);
    const HDC memory = CreateCompatibleDC(windowContext);
    const HBITMAP bitmap = CreateCompatibleBitmap(windowContext, width, height);
    const HGDIOBJ old = SelectObject(memory, bitmap);
    const bool copied = BitBlt(memory, 0, 0, width, height, windowContext, 0, 0, SRCCOPY) != FALSE;
    SelectObject(memory, old);
    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint32_t> pixels(std::size_t(width) * std::size_t(height));
    const bool read = copied
        && GetDIBits(
               memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS)
            == height;
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, windowContext);
    ui::Surface result;
    if (!read) {
        ADD_FAILURE() << "cannot read the window's pixels back, Windows error " << GetLastError();
        return result;
    }
    result.reset(width, height);
    // The window has no alpha: the page is opaque.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            result.setPixel(x, y, pixels[std::size_t(y) * std::size_t(width) + x] | 0xFF000000u);
    }
    return result;
}

/// COLOR_WINDOW, which paint() fills the client area beyond a limited frame with.
ui::Argb windowColour()
{
    const COLORREF colour = GetSysColor(COLOR_WINDOW);
    return 0xFF000000u | (ui::Argb(GetRValue(colour)) << 16) | (ui::Argb(GetGValue(colour)) << 8)
        | GetBValue(colour);
}

/// While it lives, CreateDIBSection fails for the calls made through this executable's import
/// table, which are the host's (it is linked in): what a process that has run out of memory
/// or GDI handles gets.
class RefusedDibSections {
public:
    RefusedDibSections()
    {
        m_real = reinterpret_cast<ULONG_PTR>(
            GetProcAddress(GetModuleHandleW(L"gdi32.dll"), "CreateDIBSection"));
        m_slots = importSlotsHolding(m_real);
        for (ULONG_PTR* slot : m_slots)
            replace(slot, reinterpret_cast<ULONG_PTR>(&refuse));
    }
    ~RefusedDibSections()
    {
        for (ULONG_PTR* slot : m_slots)
            replace(slot, m_real);
    }
    RefusedDibSections(const RefusedDibSections&) = delete;
    RefusedDibSections& operator=(const RefusedDibSections&) = delete;

    /// Whether calls through the import table now fail.
    bool active() const { return !m_slots.empty(); }

private:
    static HBITMAP WINAPI refuse(HDC, const BITMAPINFO*, UINT, void** bits, HANDLE, DWORD)
    {
        if (bits != nullptr)
            *bits = nullptr;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    /// The import address table entries of this executable that hold `function`.
    static std::vector<ULONG_PTR*> importSlotsHolding(ULONG_PTR function)
    {
        std::vector<ULONG_PTR*> slots;
        auto* base = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
        const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
        const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
        const IMAGE_DATA_DIRECTORY& imports
            = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        if (function == 0 || imports.VirtualAddress == 0)
            return slots;
        for (auto* library
             = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
             library->Name != 0; ++library) {
            for (auto* entry = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
                 entry->u1.Function != 0; ++entry) {
                if (entry->u1.Function == function)
                    slots.push_back(&entry->u1.Function);
            }
        }
        return slots;
    }

    static void replace(ULONG_PTR* slot, ULONG_PTR function)
    {
        DWORD protection = 0;
        if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) {
            ADD_FAILURE() << "VirtualProtect failed, Windows error " << GetLastError();
            return;
        }
        *slot = function;
        VirtualProtect(slot, sizeof *slot, protection, &protection);
    }

    ULONG_PTR m_real = 0;
    std::vector<ULONG_PTR*> m_slots;
};

/// A window started the way the entry point starts it, shown with its client area at the
/// screen's top-left.
class WindowPixelsTest : public ::testing::Test {
protected:
    WindowPixelsTest()
        : window(GetModuleHandleW(nullptr))
    {
        app::main();
        window.runUntilIdle();
        window.show(SW_SHOWNOACTIVATE);
        RECT frame {};
        GetWindowRect(window.handle(), &frame);
        POINT origin {};
        ClientToScreen(window.handle(), &origin);
        SetWindowPos(window.handle(), nullptr, frame.left - origin.x, frame.top - origin.y, 0, 0,
            SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        handlePendingMessages();
    }

    void handlePendingMessages()
    {
        MSG message {};
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        window.rethrowPendingError();
    }

    /// Resizes the client area to `width` × `height` and lets the window paint.
    void resizeClient(int width, int height)
    {
        RECT frame { 0, 0, width, height };
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
        SetWindowPos(window.handle(), nullptr, 0, 0, frame.right - frame.left,
            frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        UpdateWindow(window.handle());
        handlePendingMessages();
    }

    /// Paints black over much of the client area, behind the window's back, and has it
    /// repaint: only the frame it shows puts the pixels back.
    void smudgeAndRepaint()
    {
        const HDC context = GetDC(window.handle());
        const RECT smudge { 100, 10, 700, 250 };
        FillRect(context, &smudge, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        ReleaseDC(window.handle(), context);
        InvalidateRect(window.handle(), nullptr, FALSE);
        UpdateWindow(window.handle());
        handlePendingMessages();
    }

    ui::WindowMetrics clientMetrics() const
    {
        RECT client {};
        GetClientRect(window.handle(), &client);
        return { client.right, client.bottom, window.binding().metrics().scale };
    }

    host::Win32Window window;
};

TEST_F(WindowPixelsTest, TheFrameIsPaintedInTheDibAndShownAsTheHeadlessGolden)
{
    ASSERT_EQ(window.binding().metrics(), ui::WindowMetrics::fromLogical(1280, 720, 1.0))
        << "the golden frame is 1280 × 720 at scale 1 (96 DPI)";
    EXPECT_TRUE(frameIsInTheDib(window));
    DIBSECTION section {};
    GetObjectW(dibOf(window)->bitmap(), sizeof section, &section);
    EXPECT_EQ(section.dsBm.bmWidth, 1280) << "rows as wide as the frame, for BitBlt";
    EXPECT_EQ(section.dsBm.bmHeight, 720) << "no more rows than the frame needs";

    const ui::Surface golden
        = ui::readPngFile(std::string(UI_GOLDEN_DIR) + "/page/page-1280x720@1.png");
    EXPECT_TRUE(
        ui::test::surfacesMatch("dib-window-1280x720", clientPixels(window.handle()), golden));

    // Whatever is over the window's pixels, WM_PAINT puts the frame back without building or
    // painting anything.
    const ui::FrameStats stats = window.binding().stats();
    smudgeAndRepaint();
    EXPECT_EQ(window.binding().stats(), stats) << "WM_PAINT built or painted";
    EXPECT_TRUE(
        ui::test::surfacesMatch("dib-window-repainted", clientPixels(window.handle()), golden));
}

TEST_F(WindowPixelsTest, EverySizeShowsItsHeadlessFrameFromTheOneDib)
{
    const struct {
        int width;
        int height;
        bool newDib; ///< more pixels than the DIB has
    } sizes[] = {
        { 800, 600, false }, // narrower than the DIB's rows
        { 1280, 300, false }, // as wide, fewer rows
        { 1500, 800, true },
        { 1280, 720, false }, // back, narrower than the new DIB
        { 1500, 800, false },
        { 1500, 801, true },
    };
    HBITMAP previous = dibOf(window)->bitmap();
    for (const auto& size : sizes) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(name);
        resizeClient(size.width, size.height);
        const ui::WindowMetrics metrics = clientMetrics();
        ASSERT_EQ(window.binding().metrics(), metrics);
        EXPECT_TRUE(frameIsInTheDib(window));
        const HBITMAP dib = dibOf(window)->bitmap();
        EXPECT_EQ(dib != previous, size.newDib);
        if (dib != previous) {
            EXPECT_EQ(GetObjectType(previous), 0u) << "the DIB it replaced was not deleted";
        }
        previous = dib;

        const ui::Surface expected = host::test::headlessPage(metrics);
        EXPECT_TRUE(
            ui::test::surfacesMatch("dib-window-" + name, clientPixels(window.handle()), expected));
        const ui::FrameStats stats = window.binding().stats();
        smudgeAndRepaint();
        EXPECT_EQ(window.binding().stats(), stats) << "WM_PAINT built or painted";
        EXPECT_TRUE(ui::test::surfacesMatch(
            "dib-window-repainted-" + name, clientPixels(window.handle()), expected));
    }
    const ui::Surface golden
        = ui::readPngFile(std::string(UI_GOLDEN_DIR) + "/page/page-1280x720@1.png");
    resizeClient(1280, 720);
    EXPECT_TRUE(ui::test::surfacesMatch(
        "dib-window-back-to-1280x720", clientPixels(window.handle()), golden));
}

TEST_F(WindowPixelsTest, WithoutANewDibTheLastFrameStaysAndSmallerSizesStillDraw)
{
    const ui::Surface lastFrame = window.binding().surface();
    const HBITMAP dib = dibOf(window)->bitmap();
    testing::internal::CaptureStderr();
    {
        RefusedDibSections refused;
        ASSERT_TRUE(refused.active()) << "CreateDIBSection is not imported by this executable";
        // More pixels than the DIB has: a new one is refused, twice.
        for (const int height : { 800, 900 }) {
            SCOPED_TRACE(height);
            resizeClient(1500, height);
            ASSERT_EQ(window.binding().metrics(), clientMetrics());
            EXPECT_TRUE(window.binding().surface() == lastFrame) << "the last frame, as it was";
            EXPECT_EQ(dibOf(window)->bitmap(), dib);
            EXPECT_TRUE(frameIsInTheDib(window));
            // At the top-left, and the window's colour beyond it.
            ui::Surface expected(1500, height, windowColour());
            for (int y = 0; y < lastFrame.height(); ++y) {
                for (int x = 0; x < lastFrame.width(); ++x)
                    expected.setPixel(x, y, lastFrame.pixel(x, y));
            }
            EXPECT_TRUE(ui::test::surfacesMatch(
                "dib-refused-" + std::to_string(height), clientPixels(window.handle()), expected));
        }
        // A size the DIB holds draws again.
        resizeClient(640, 480);
        const ui::Surface smaller = host::test::headlessPage(clientMetrics());
        EXPECT_TRUE(
            ui::test::surfacesMatch("dib-refused-smaller", window.binding().surface(), smaller));
        EXPECT_TRUE(ui::test::surfacesMatch(
            "dib-refused-smaller-window", clientPixels(window.handle()), smaller));
    }
    const std::string reported = testing::internal::GetCapturedStderr();
    EXPECT_EQ(reported,
        "warning: out of memory for a frame of 1500x800 pixels: the window shows its last frame "
        "until it is made smaller\n")
        << "one line, for the first frame refused";

    // With memory to be had again, the large size gets a DIB of its own.
    resizeClient(1500, 800);
    EXPECT_TRUE(frameIsInTheDib(window));
    EXPECT_NE(dibOf(window)->bitmap(), dib);
    EXPECT_TRUE(ui::test::surfacesMatch("dib-after-refusal", clientPixels(window.handle()),
        host::test::headlessPage(clientMetrics())));
}

TEST_F(WindowPixelsTest, TheDibAndItsDcAreDeletedWithTheWindow)
{
    const HBITMAP dib = dibOf(window)->bitmap();
    const HDC context = dibOf(window)->context();
    ASSERT_EQ(GetObjectType(dib), static_cast<DWORD>(OBJ_BITMAP));
    ASSERT_EQ(GetObjectType(context), static_cast<DWORD>(OBJ_MEMDC));

    PostMessageW(window.handle(), WM_CLOSE, 0, 0);
    ASSERT_EQ(window.runMessageLoop(), 0);
    ASSERT_EQ(window.handle(), nullptr);
    EXPECT_EQ(GetObjectType(dib), 0u) << "the DIB outlived the window";
    EXPECT_EQ(GetObjectType(context), 0u) << "the memory DC outlived the window";
    EXPECT_EQ(window.binding().surface().memory(), nullptr);
    // A frame asked for afterwards is drawn on the heap, into nothing that was deleted.
    window.binding().requestFrame();
    window.runUntilIdle();
    EXPECT_EQ(window.binding().surface().memory(), nullptr);
}

} // namespace
