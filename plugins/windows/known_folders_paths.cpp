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
#include <memory>
#include <objbase.h>
#include <shlobj.h>
#include <string>
#include <string_view>

namespace plugins {

namespace {

std::string hex32(unsigned long code)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", code);
    return text;
}

// The known folders asked for, from knownfolders.h. Spelled out here: the import library that
// defines them holds every GUID of the SDK in one object, 40 KB in the executable.
constexpr KNOWNFOLDERID roamingAppDataFolder
    = { 0x3eb685db, 0x65f9, 0x4cf6, { 0xa0, 0x3a, 0xe3, 0xef, 0x65, 0x72, 0x9f, 0x3d } };
constexpr KNOWNFOLDERID documentsFolder
    = { 0xfdd39ad0, 0x238f, 0x46af, { 0xad, 0xb4, 0x6c, 0x85, 0x48, 0x03, 0x69, 0xc7 } };
constexpr KNOWNFOLDERID downloadsFolder
    = { 0x374de290, 0x123f, 0x4565, { 0x91, 0x64, 0x39, 0xc4, 0x92, 0x5e, 0x46, 0x7b } };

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

/// `wide` as UTF-8; an unpaired surrogate (which a path may hold) becomes U+FFFD.
std::string utf8(std::wstring_view wide, std::string_view folder)
{
    if (wide.empty())
        return {};
    const int length = static_cast<int>(wide.size());
    const int size
        = WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    if (size <= 0
        || WideCharToMultiByte(CP_UTF8, 0, wide.data(), length, text.data(), size, nullptr, nullptr)
            != size) {
        throw PathsError(folder,
            "its path could not be converted to UTF-8 (error " + std::to_string(GetLastError())
                + ")");
    }
    return text;
}

std::string knownFolder(REFKNOWNFOLDERID id, std::string_view folder)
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
    return utf8(path.get(), folder);
}

} // namespace

void KnownFoldersPaths::checkRegistration()
{
    // The folder the application keeps its data in must be there to be found: a profile
    // without one (a broken or redirected AppData) fails here, with the shell's HRESULT,
    // rather than at the first use.
    knownFolder(roamingAppDataFolder, "application support");
}

std::string KnownFoldersPaths::temporaryDirectory() const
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
    // GetTempPathW ends the folder with a backslash; drop it unless the folder is a root such
    // as C:\ on its own.
    const bool root = buffer.size() == 1 || (buffer.size() == 3 && buffer[1] == L':');
    if (!root && !buffer.empty() && (buffer.back() == L'\\' || buffer.back() == L'/'))
        buffer.pop_back();
    return utf8(buffer, "temporary");
}

std::string KnownFoldersPaths::applicationSupportDirectory() const
{
    // Known folders never end with a separator.
    return knownFolder(roamingAppDataFolder, "application support") + "\\"
        + std::string(applicationFolderName);
}

std::string KnownFoldersPaths::documentsDirectory() const
{
    return knownFolder(documentsFolder, "documents");
}

std::string KnownFoldersPaths::downloadsDirectory() const
{
    return knownFolder(downloadsFolder, "downloads");
}

} // namespace plugins
