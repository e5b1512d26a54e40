// Known folders and the temporary folder through the Windows shell and kernel.
#include "plugins/windows/known_folders_paths.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The shell's headers need what windows.h defines.
#include <cstdio>
#include <knownfolders.h>
#include <memory>
#include <objbase.h>
#include <shlobj.h>
#include <string>

namespace plugins {

namespace {

namespace fs = std::filesystem;

std::string hex32(unsigned long code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", code);
    return text;
}

struct TaskMemFree {
    void operator()(wchar_t* memory) const noexcept { CoTaskMemFree(memory); }
};

using GetKnownFolderPath = HRESULT(WINAPI*)(REFKNOWNFOLDERID, DWORD, HANDLE, PWSTR*);

/// SHGetKnownFolderPath from the system folder's shell32, loaded on first use. Not imported: a
/// program run from a Downloads folder would otherwise resolve shell32's own imports (shcore,
/// for one) from that folder while it loads, before any code of ours runs.
GetKnownFolderPath knownFolderFunction(std::string_view folder)
{
    static GetKnownFolderPath function = nullptr;
    if (function)
        return function;
    HMODULE shell = LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell) {
        const DWORD error = GetLastError();
        throw PathsError(folder,
            "shell32.dll could not be loaded from the system folder (error " + std::to_string(error)
                + ")");
    }
    const FARPROC address = GetProcAddress(shell, "SHGetKnownFolderPath");
    if (!address) {
        const DWORD error = GetLastError();
        throw PathsError(folder,
            "shell32.dll has no SHGetKnownFolderPath (error " + std::to_string(error) + ")");
    }
    // The usual detour through a generic function pointer: FARPROC has no prototype.
    function = reinterpret_cast<GetKnownFolderPath>(reinterpret_cast<void (*)()>(address));
    return function;
}

fs::path knownFolder(REFKNOWNFOLDERID id, std::string_view folder)
{
    PWSTR raw = nullptr;
    const HRESULT result = knownFolderFunction(folder)(id, 0, nullptr, &raw);
    // The shell may hand back memory even when it fails; it is freed either way.
    const std::unique_ptr<wchar_t, TaskMemFree> path(raw);
    if (FAILED(result)) {
        throw PathsError(folder,
            "SHGetKnownFolderPath failed with HRESULT "
                + hex32(static_cast<unsigned long>(result)));
    }
    if (!path || *path == L'\0')
        throw PathsError(folder, "SHGetKnownFolderPath returned an empty path");
    return fs::path(path.get());
}

} // namespace

void KnownFoldersPaths::checkRegistration()
{
    // The folder the application keeps its data in must be there to be found: a profile
    // without one (a broken or redirected AppData) fails here, with the shell's HRESULT,
    // rather than at the first use.
    knownFolder(FOLDERID_RoamingAppData, "application support");
}

fs::path KnownFoldersPaths::temporaryDirectory() const
{
    std::wstring buffer(MAX_PATH + 1, L'\0');
    for (;;) {
        const DWORD length = GetTempPathW(static_cast<DWORD>(buffer.size()), buffer.data());
        if (length == 0) {
            throw PathsError(
                "temporary", "GetTempPathW failed (error " + std::to_string(GetLastError()) + ")");
        }
        if (length < buffer.size()) {
            buffer.resize(length);
            break;
        }
        // Too small: `length` is the size needed, terminator included.
        buffer.resize(length);
    }
    fs::path path(buffer);
    // GetTempPathW ends the folder with a backslash; drop it unless the folder is a root.
    if (path.has_relative_path() && !path.has_filename())
        path = path.parent_path();
    return path;
}

fs::path KnownFoldersPaths::applicationSupportDirectory() const
{
    return knownFolder(FOLDERID_RoamingAppData, "application support") / applicationFolderName;
}

fs::path KnownFoldersPaths::documentsDirectory() const
{
    return knownFolder(FOLDERID_Documents, "documents");
}

fs::path KnownFoldersPaths::downloadsDirectory() const
{
    return knownFolder(FOLDERID_Downloads, "downloads");
}

} // namespace plugins
