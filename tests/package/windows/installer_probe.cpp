// installer_probe: what the Windows package's test (msi_cycle_test) asks the system under Wine,
// one question a run. Answers go to standard output, one line each, fields separated by tabs;
// a failure says what failed on standard error and exits 1 (2 for a wrong command line).
//
//   installer_probe related UPGRADE-CODE      the installed products of that UpgradeCode:
//                                             product code, version, install location, the
//                                             icon Add/Remove Programs shows
//   installer_probe exe-version PATH          the file's fixed file version, e.g. 2.0.0.0
//   installer_probe shortcut LINK.lnk         target, working folder and icon of a shortcut,
//                                             and how many icons its target holds
//   installer_probe capture [--keep-open] TITLE OUT.png [EXPECTED.png]
//       waits for the visible top-level window with that caption, puts its client area at the
//       screen's top-left, captures the client area once it is painted (equal to EXPECTED, or
//       unchanged between two looks), writes it, then closes the window (WM_CLOSE) and prints
//       the program's exit code; with --keep-open, leaves it open and prints its process id.
//   installer_probe end-session TITLE
//       closes the program behind that window as Restart Manager closes an application whose
//       files an install must replace: WM_QUERYENDSESSION, then WM_ENDSESSION(TRUE), both with
//       ENDSESSION_CLOSEAPP, and no WM_CLOSE; prints the answer to the query and the exit code
//       (fails when the program refuses, or has not ended 15 s after WM_ENDSESSION).
//   installer_probe processes NAME.exe        the running processes of that file name, one
//                                             process id a line (none: nothing runs)
#include "tests/host/win32/screen_capture.h"
#include "ui/paint/png.h"
#include "ui/paint/surface.h"

// <windows.h> first: the other Windows headers need its types.
// clang-format off
#include <windows.h>
// clang-format on

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <fcntl.h>
#include <io.h>
#include <msi.h>
#include <objbase.h>
#include <optional>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <tlhelp32.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Generous: a window appears within a second or two under Wine.
constexpr auto windowTimeout = std::chrono::seconds(30);
constexpr auto paintTimeout = std::chrono::seconds(15);
constexpr DWORD exitTimeoutMs = 15000;
// For each of the session's messages; a program that answers at all answers at once.
constexpr UINT answerTimeoutMs = 30000;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string utf8(const std::wstring& text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(
        CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
        nullptr, nullptr);
    return result;
}

std::string windowsError(DWORD code) { return "Windows error " + std::to_string(code); }

void printLine(const std::vector<std::wstring>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i)
        line += (i == 0 ? "" : "\t") + utf8(fields[i]);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": Wine's MsiEnumRelatedProducts reports no products,
// not an error, for anything else.
bool isBracedGuid(const std::wstring& text)
{
    if (text.size() != 38 || text.front() != L'{' || text.back() != L'}')
        return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? text[i] != L'-' : !iswxdigit(text[i]))
            return false;
    }
    return true;
}

int related(const std::wstring& upgradeCode)
{
    if (!isBracedGuid(upgradeCode))
        throw Failure("the UpgradeCode \"" + utf8(upgradeCode)
            + "\" is not a GUID in braces, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}");
    for (DWORD index = 0;; ++index) {
        wchar_t product[39] {};
        const UINT status = MsiEnumRelatedProductsW(upgradeCode.c_str(), 0, index, product);
        if (status == ERROR_NO_MORE_ITEMS)
            return 0;
        if (status != ERROR_SUCCESS)
            throw Failure("MsiEnumRelatedProducts(" + utf8(upgradeCode)
                + ") failed: " + windowsError(status));
        auto info = [&](const wchar_t* property) {
            wchar_t value[MAX_PATH + 1] {};
            DWORD size = MAX_PATH + 1;
            const UINT infoStatus = MsiGetProductInfoW(product, property, value, &size);
            return infoStatus == ERROR_SUCCESS ? std::wstring(value)
                                               : L"(" + std::to_wstring(infoStatus) + L")";
        };
        printLine({ product, info(INSTALLPROPERTY_VERSIONSTRING),
            info(INSTALLPROPERTY_INSTALLLOCATION), info(INSTALLPROPERTY_PRODUCTICON) });
    }
}

int exeVersion(const std::wstring& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        throw Failure("no version resource in " + utf8(path) + ": " + windowsError(GetLastError()));
    std::vector<std::uint8_t> data(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())
        || !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize)
        || fixedSize < sizeof *fixed)
        throw Failure("cannot read the fixed file version of " + utf8(path));
    printLine({ std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"."
        + std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"."
        + std::to_wstring(HIWORD(fixed->dwFileVersionLS)) + L"."
        + std::to_wstring(LOWORD(fixed->dwFileVersionLS)) });
    return 0;
}

int shortcut(const std::wstring& path)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        throw Failure("CoInitializeEx failed");
    IShellLinkW* link = nullptr;
    IPersistFile* file = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
        IID_IShellLinkW, reinterpret_cast<void**>(&link));
    if (SUCCEEDED(result))
        result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(result))
        result = file->Load(path.c_str(), STGM_READ);
    wchar_t target[MAX_PATH + 1] {};
    wchar_t folder[MAX_PATH + 1] {};
    wchar_t icon[MAX_PATH + 1] {};
    int iconIndex = 0;
    // Raw path: an advertised shortcut has no target path, only a Windows Installer descriptor.
    if (SUCCEEDED(result))
        result = link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
    if (SUCCEEDED(result))
        result = link->GetWorkingDirectory(folder, MAX_PATH);
    if (SUCCEEDED(result))
        result = link->GetIconLocation(icon, MAX_PATH, &iconIndex);
    if (file != nullptr)
        file->Release();
    if (link != nullptr)
        link->Release();
    CoUninitialize();
    if (FAILED(result))
        throw Failure("cannot read the shortcut " + utf8(path) + ": HRESULT "
            + std::to_string(static_cast<unsigned long>(result)));
    printLine({ L"target", target });
    printLine({ L"working-folder", folder });
    printLine({ L"icon", icon });
    // A shortcut with no icon of its own shows its target's first icon.
    const UINT targetIcons = ExtractIconExW(target, -1, nullptr, nullptr, 0);
    printLine({ L"target-icons", std::to_wstring(targetIcons == UINT_MAX ? 0 : targetIcons) });
    return 0;
}

struct WindowSearch {
    std::wstring caption;
    HWND found = nullptr;
};

BOOL CALLBACK matchCaption(HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<WindowSearch*>(parameter);
    wchar_t text[512] {};
    GetWindowTextW(window, text, 512);
    if (!IsWindowVisible(window) || search.caption != text)
        return TRUE;
    search.found = window;
    return FALSE;
}

HWND waitForWindow(const std::wstring& caption)
{
    WindowSearch search { caption };
    const auto deadline = Clock::now() + windowTimeout;
    while (search.found == nullptr && Clock::now() < deadline) {
        EnumWindows(&matchCaption, reinterpret_cast<LPARAM>(&search));
        if (search.found == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (search.found == nullptr)
        throw Failure("no visible top-level window titled \"" + utf8(caption)
            + "\" appeared within " + std::to_string(windowTimeout.count())
            + " s: did the program start?");
    return search.found;
}

// Captures read the screen, so nothing of the client area may hang off it.
void placeClientAtOrigin(HWND window)
{
    if (!host::test::placeClientAtOrigin(window))
        throw Failure("cannot move the window's client area to the screen's top-left corner");
}

ui::Surface captureClient(HWND window)
{
    RECT client {};
    GetClientRect(window, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0)
        throw Failure("the window has an empty client area");
    ui::Surface result = host::test::captureClientArea(window, width, height);
    if (result.empty())
        throw Failure("cannot copy the window's client area from the screen");
    return result;
}

std::vector<std::uint8_t> readFile(const std::wstring& path)
{
    const HANDLE file = CreateFileW(
        path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw Failure("cannot open " + utf8(path) + ": " + windowsError(GetLastError()));
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        bytes.insert(bytes.end(), buffer, buffer + read);
    CloseHandle(file);
    return bytes;
}

void writeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes)
{
    const HANDLE file
        = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const bool ok = file != INVALID_HANDLE_VALUE
        && WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)
        && written == bytes.size();
    const DWORD error = GetLastError();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!ok)
        throw Failure("cannot write " + utf8(path) + ": " + windowsError(error));
}

// The window is painted before it is shown, but the screen may show it a moment later.
ui::Surface capturePainted(HWND window, const std::optional<ui::Surface>& expected)
{
    const auto deadline = Clock::now() + paintTimeout;
    ui::Surface last = captureClient(window);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ui::Surface next = captureClient(window);
        const bool done = expected ? next == *expected : next == last;
        last = std::move(next);
        if (done || Clock::now() >= deadline)
            return last;
    }
}

/// The process of `window`, opened so that its exit can be waited for and its code read however
/// soon it ends; its id in `processId`.
HANDLE openProcessOf(HWND window, DWORD& processId)
{
    GetWindowThreadProcessId(window, &processId);
    const HANDLE process
        = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
    if (process == nullptr)
        throw Failure("cannot open the window's process: " + windowsError(GetLastError()));
    return process;
}

/// Waits up to exitTimeoutMs for `process` to end and closes it: its exit code, or nothing
/// when it was still running.
std::optional<DWORD> waitForExit(HANDLE process)
{
    const DWORD waited = WaitForSingleObject(process, exitTimeoutMs);
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    if (waited != WAIT_OBJECT_0)
        return std::nullopt;
    return code;
}

int capture(const std::wstring& caption, const std::wstring& out, const std::wstring& expectedPath,
    bool keepOpen)
{
    std::optional<ui::Surface> expected;
    if (!expectedPath.empty())
        expected = ui::decodePng(readFile(expectedPath));
    const HWND window = waitForWindow(caption);
    DWORD processId = 0;
    // Opened before the window closes, so the exit code can be read however soon it ends.
    const HANDLE process = openProcessOf(window, processId);
    try {
        placeClientAtOrigin(window);
        writeFile(out, ui::encodePng(capturePainted(window, expected)));
    } catch (...) {
        PostMessageW(window, WM_CLOSE, 0, 0);
        CloseHandle(process);
        throw;
    }
    if (keepOpen) {
        CloseHandle(process);
        printLine({ L"process", std::to_wstring(processId) });
        return 0;
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    const auto code = waitForExit(process);
    if (!code)
        throw Failure("the program did not end within " + std::to_string(exitTimeoutMs / 1000)
            + " s of WM_CLOSE");
    printLine({ L"exit-code", std::to_wstring(*code) });
    return 0;
}

int endSession(const std::wstring& caption)
{
    const HWND window = waitForWindow(caption);
    DWORD processId = 0;
    const HANDLE process = openProcessOf(window, processId);
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG,
            answerTimeoutMs, &answer)
        == 0) {
        const DWORD error = GetLastError();
        CloseHandle(process);
        throw Failure("the program did not answer WM_QUERYENDSESSION within "
            + std::to_string(answerTimeoutMs / 1000) + " s (" + windowsError(error) + ")");
    }
    printLine({ L"query-end-session", answer != 0 ? L"TRUE" : L"FALSE" });
    DWORD_PTR ignored = 0;
    if (answer == 0) {
        // Restart Manager leaves a program that refuses running and the session goes on.
        SendMessageTimeoutW(window, WM_ENDSESSION, FALSE, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG,
            answerTimeoutMs, &ignored);
        CloseHandle(process);
        throw Failure("the program answered FALSE to WM_QUERYENDSESSION(ENDSESSION_CLOSEAPP):"
                      " Restart Manager leaves it running, and the install must then leave its"
                      " files to a restart of Windows; it must answer TRUE");
    }
    // A program that ends while handling the message leaves the call failed: the exit is what
    // counts.
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG,
        answerTimeoutMs, &ignored);
    const auto code = waitForExit(process);
    if (!code) {
        // Not left running for the rest of the test: closed as Restart Manager would next.
        PostMessageW(window, WM_CLOSE, 0, 0);
        throw Failure("the program was still running " + std::to_string(exitTimeoutMs / 1000)
            + " s after WM_ENDSESSION(TRUE, ENDSESSION_CLOSEAPP): it must end when told the"
              " session ends (Restart Manager would otherwise leave its files to a restart of"
              " Windows); it was sent WM_CLOSE");
    }
    printLine({ L"exit-code", std::to_wstring(*code) });
    return 0;
}

int processes(const std::wstring& name)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        throw Failure("cannot list the processes: " + windowsError(GetLastError()));
    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (CompareStringOrdinal(entry.szExeFile, -1, name.c_str(), -1, TRUE) == CSTR_EQUAL)
            printLine({ std::to_wstring(entry.th32ProcessID) });
    }
    CloseHandle(snapshot);
    return 0;
}

int usage()
{
    std::fputs("usage: installer_probe related UPGRADE-CODE\n"
               "       installer_probe exe-version PATH\n"
               "       installer_probe shortcut LINK.lnk\n"
               "       installer_probe capture [--keep-open] TITLE OUT.png [EXPECTED.png]\n"
               "       installer_probe end-session TITLE\n"
               "       installer_probe processes NAME.exe\n",
        stderr);
    return 2;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Lines end in \n alone, as the shell that reads them expects.
    _setmode(_fileno(stdout), _O_BINARY);
    // Window and screen coordinates in physical pixels, whatever the display's DPI.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const std::vector<std::wstring> args(argv + 1, argv + argc);
    try {
        if (args.size() == 2 && args[0] == L"related")
            return related(args[1]);
        if (args.size() == 2 && args[0] == L"exe-version")
            return exeVersion(args[1]);
        if (args.size() == 2 && args[0] == L"shortcut")
            return shortcut(args[1]);
        if (args.size() >= 3 && args[0] == L"capture") {
            const bool keepOpen = args[1] == L"--keep-open";
            const std::vector<std::wstring> rest(args.begin() + (keepOpen ? 2 : 1), args.end());
            if (rest.size() == 2 || rest.size() == 3)
                return capture(
                    rest[0], rest[1], rest.size() == 3 ? rest[2] : std::wstring(), keepOpen);
        }
        if (args.size() == 2 && args[0] == L"end-session")
            return endSession(args[1]);
        if (args.size() == 2 && args[0] == L"processes")
            return processes(args[1]);
        return usage();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "installer_probe: %s\n", error.what());
        return 1;
    }
}
