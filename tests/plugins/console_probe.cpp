// A GUI program that writes the start-up warning to its parent's console, as the application
// does when started from one, and then checks that it is no longer attached to that console.
// Run without arguments it is that parent: it makes a console of its own and starts itself
// with --child, so that the writer finds a parent console to attach to. Exit codes: see
// ProbeResult.
#include "plugins/stdout_line.h"

#include <string>
#include <windows.h>

namespace {

enum ProbeResult : UINT {
    Detached = 0,
    ConsoleWindowAfterWrite = 1,
    ConsoleOutputAfterWrite = 2,
    LineNotWritten = 3,
    HasStandardOutput = 4,
    AttachedBeforeWrite = 5,
    NoConsoleForParent = 10,
    ChildNotStarted = 11,
    ChildHung = 12,
    LineNotOnTheConsole = 13,
};

constexpr wchar_t probeLine[] = L"console probe line";

// Opening the console's output succeeds only for a process attached to a console.
bool isAttached()
{
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(console);
    return true;
}

UINT runChild()
{
    // Started as a GUI program from a console one: no standard output of its own, so the
    // writer goes to the parent's console.
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out != nullptr && out != INVALID_HANDLE_VALUE)
        return HasStandardOutput;
    if (isAttached())
        return AttachedBeforeWrite;
    plugins::writeStdoutLine("console probe line");
    if (!plugins::stdoutLineFailure().empty())
        return LineNotWritten;
    if (GetConsoleWindow() != nullptr)
        return ConsoleWindowAfterWrite;
    if (isAttached())
        return ConsoleOutputAfterWrite;
    return Detached;
}

bool consoleShows(const wchar_t* text)
{
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE)
        return false;
    CONSOLE_SCREEN_BUFFER_INFO info {};
    std::wstring shown;
    if (GetConsoleScreenBufferInfo(console, &info)) {
        const auto cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
        shown.resize(cells);
        DWORD read = 0;
        if (ReadConsoleOutputCharacterW(console, shown.data(), cells, COORD { 0, 0 }, &read))
            shown.resize(read);
        else
            shown.clear();
    }
    CloseHandle(console);
    return shown.find(text) != std::wstring::npos;
}

UINT runParent()
{
    // A console of its own, whatever it was started with.
    FreeConsole();
    if (!AllocConsole())
        return NoConsoleForParent;
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return ChildNotStarted;
    std::wstring commandLine = L"\"" + std::wstring(path) + L"\" --child";
    // No standard handles, as a GUI program started from a console has.
    STARTUPINFOW startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION child {};
    // DETACHED_PROCESS: Wine would otherwise attach even a GUI child to this console at start.
    if (!CreateProcessW(path, commandLine.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
            nullptr, nullptr, &startup, &child))
        return ChildNotStarted;
    CloseHandle(child.hThread);
    DWORD result = ChildHung;
    if (WaitForSingleObject(child.hProcess, 60000) == WAIT_OBJECT_0)
        GetExitCodeProcess(child.hProcess, &result);
    else
        TerminateProcess(child.hProcess, ChildHung);
    CloseHandle(child.hProcess);
    if (result == Detached && !consoleShows(probeLine))
        result = LineNotOnTheConsole;
    FreeConsole();
    return result;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int)
{
    const bool child = std::wstring(commandLine).find(L"--child") != std::wstring::npos;
    return static_cast<int>(child ? runChild() : runParent());
}
