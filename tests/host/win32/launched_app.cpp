// The Windows tests' view of a running new-version-installer.exe: its process, window and pixels.
#include "tests/host/win32/launched_app.h"

#include "tests/host/win32/screen_capture.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace host::test {
namespace {

constexpr wchar_t windowClassName[] = L"NewVersionInstallerWindow";
constexpr wchar_t childRunVariable[] = L"UI_WIN32_HOST_TESTS_CHILD";

HANDLE createOutputFile(const wchar_t* prefix)
{
    wchar_t folder[MAX_PATH + 1] {};
    wchar_t path[MAX_PATH + 1] {};
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, prefix, 0, path) == 0) {
        ADD_FAILURE() << "cannot make a temporary file, Windows error " << GetLastError();
        return nullptr;
    }
    // Inherited by the child; removed when the last handle closes.
    SECURITY_ATTRIBUTES inherit { sizeof inherit, nullptr, TRUE };
    const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit, CREATE_ALWAYS,
        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ADD_FAILURE() << "cannot open a temporary file, Windows error " << GetLastError();
        return nullptr;
    }
    return file;
}

std::string readWholeFile(HANDLE file)
{
    std::string text;
    if (file == nullptr)
        return text;
    char buffer[4096];
    for (;;) {
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(text.size());
        DWORD read = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &read, &at) || read == 0)
            return text;
        text.append(buffer, read);
    }
}

struct WindowSearch {
    DWORD processId;
    HWND found;
};

BOOL CALLBACK matchWindow(HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<WindowSearch*>(parameter);
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    wchar_t className[64] {};
    GetClassNameW(window, className, 64);
    if (processId != search.processId || !IsWindowVisible(window)
        || std::wstring_view(className) != windowClassName)
        return TRUE;
    search.found = window;
    return FALSE;
}

} // namespace

std::filesystem::path installerPath() { return UI_INSTALLER_EXE; }

std::filesystem::path failingPluginsInstallerPath() { return UI_FAILING_PLUGINS_INSTALLER_EXE; }

std::filesystem::path plantedDllPath() { return UI_PLANTED_DLL; }

bool isChildTestRun()
{
    wchar_t value[8] {};
    return GetEnvironmentVariableW(childRunVariable, value, 8) > 0;
}

std::optional<DWORD> runTestInChildProcess(const std::string& testName, const wchar_t* desktop)
{
    // Wine's desktop process fixes the DPI of the windows on it when it starts, so a DPI set
    // for a test takes effect on a new desktop only (its own desktop process starts with it).
    HDESK ownDesktop = nullptr;
    std::wstring desktopName;
    if (desktop != nullptr) {
        ownDesktop = CreateDesktopW(desktop, nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        if (ownDesktop == nullptr) {
            ADD_FAILURE() << "cannot make a desktop for the test, Windows error " << GetLastError();
            return std::nullopt;
        }
        desktopName = desktop;
    }
    wchar_t self[MAX_PATH + 1] {};
    if (GetModuleFileNameW(nullptr, self, MAX_PATH) == 0) {
        ADD_FAILURE() << "GetModuleFileNameW failed, Windows error " << GetLastError();
        return std::nullopt;
    }
    std::wstring commandLine = std::wstring(L"\"") + self + L"\" --gtest_filter="
        + std::wstring(testName.begin(), testName.end());
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    if (ownDesktop != nullptr)
        startup.lpDesktop = desktopName.data();
    PROCESS_INFORMATION child {};
    SetEnvironmentVariableW(childRunVariable, L"1");
    const BOOL started = CreateProcessW(
        self, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    const DWORD error = GetLastError();
    SetEnvironmentVariableW(childRunVariable, nullptr);
    if (!started) {
        ADD_FAILURE() << "cannot start a copy of the test executable, Windows error " << error;
        if (ownDesktop != nullptr)
            CloseDesktop(ownDesktop);
        return std::nullopt;
    }
    std::optional<DWORD> result;
    if (WaitForSingleObject(child.hProcess, 120000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(child.hProcess, &code);
        result = code;
    } else {
        TerminateProcess(child.hProcess, 99);
    }
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    if (ownDesktop != nullptr)
        CloseDesktop(ownDesktop);
    return result;
}

LaunchedApp::LaunchedApp(const std::filesystem::path& executable)
{
    m_stdout = createOutputFile(L"out");
    m_stderr = createOutputFile(L"err");
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = m_stdout;
    startup.hStdError = m_stderr;
    std::wstring commandLine = L"\"" + executable.wstring() + L"\"";
    if (!CreateProcessW(executable.wstring().c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
            nullptr, nullptr, &startup, &m_process)) {
        ADD_FAILURE() << "cannot start " << executable << ", Windows error " << GetLastError();
        m_exited = true;
        return;
    }
    WindowSearch search { m_process.dwProcessId, nullptr };
    ui::test::waitUntil(
        [&] {
            EnumWindows(&matchWindow, reinterpret_cast<LPARAM>(&search));
            if (search.found != nullptr)
                return true;
            m_exited = WaitForSingleObject(m_process.hProcess, 20) == WAIT_OBJECT_0;
            return m_exited;
        },
        std::chrono::seconds(20), std::chrono::milliseconds(0));
    if (m_exited) {
        DWORD code = 0;
        GetExitCodeProcess(m_process.hProcess, &code);
        ADD_FAILURE() << executable << " ended with exit code " << code
                      << " before showing its window; standard error: " << standardError();
        return;
    }
    if (search.found == nullptr) {
        ADD_FAILURE() << executable << " showed no window within 20 s";
        return;
    }
    m_window = search.found;
    placeClientAtOrigin();
}

LaunchedApp::~LaunchedApp()
{
    if (!m_exited && m_process.hProcess != nullptr && !close(std::chrono::seconds(5))) {
        TerminateProcess(m_process.hProcess, 99);
        WaitForSingleObject(m_process.hProcess, 5000);
    }
    for (HANDLE handle : { m_process.hProcess, m_process.hThread, m_stdout, m_stderr }) {
        if (handle != nullptr)
            CloseHandle(handle);
    }
}

SIZE LaunchedApp::clientSize() const
{
    RECT client {};
    GetClientRect(m_window, &client);
    return { client.right - client.left, client.bottom - client.top };
}

std::wstring LaunchedApp::caption() const
{
    wchar_t text[512] {};
    GetWindowTextW(m_window, text, 512);
    return text;
}

ui::Surface LaunchedApp::captureClient() const
{
    const SIZE size = clientSize();
    return captureClient(size.cx, size.cy);
}

ui::Surface LaunchedApp::captureClient(int width, int height) const
{
    return captureClientArea(m_window, width, height);
}

ui::Surface LaunchedApp::waitForPixels(
    const ui::Surface& expected, std::chrono::milliseconds timeout)
{
    ui::Surface actual;
    ui::test::waitUntil(
        [&] {
            actual = captureClient();
            return actual == expected;
        },
        timeout, std::chrono::milliseconds(20));
    return actual;
}

ui::Surface LaunchedApp::waitForTopLeftPixels(
    const ui::Surface& expected, std::chrono::milliseconds timeout)
{
    ui::Surface actual;
    ui::test::waitUntil(
        [&] {
            actual = captureClient(expected.width(), expected.height());
            return actual == expected;
        },
        timeout, std::chrono::milliseconds(20));
    return actual;
}

bool LaunchedApp::answers(std::chrono::milliseconds timeout) const
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(m_window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
               static_cast<UINT>(timeout.count()), &result)
        != 0;
}

void LaunchedApp::resizeClient(int width, int height)
{
    // The frame can change with the move (Wine works its size out again at another DPI than
    // AdjustWindowRectExForDpi does), so adjust until the client area is right.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const SIZE client = clientSize();
        if (client.cx == width && client.cy == height)
            break;
        RECT frame {};
        GetWindowRect(m_window, &frame);
        // Across processes SetWindowPos waits until the window has handled the change.
        SetWindowPos(m_window, nullptr, 0, 0, (frame.right - frame.left) + width - client.cx,
            (frame.bottom - frame.top) + height - client.cy,
            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    placeClientAtOrigin();
}

void LaunchedApp::placeClientAtOrigin() { host::test::placeClientAtOrigin(m_window); }

std::optional<DWORD> LaunchedApp::close(std::chrono::milliseconds timeout)
{
    if (m_window != nullptr)
        PostMessageW(m_window, WM_CLOSE, 0, 0);
    return waitForExit(timeout);
}

std::optional<DWORD> LaunchedApp::waitForExit(std::chrono::milliseconds timeout)
{
    if (WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(timeout.count()))
        != WAIT_OBJECT_0)
        return std::nullopt;
    m_exited = true;
    DWORD code = 0;
    GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

std::string LaunchedApp::standardOutput() const { return readWholeFile(m_stdout); }

std::string LaunchedApp::standardError() const { return readWholeFile(m_stderr); }

} // namespace host::test
