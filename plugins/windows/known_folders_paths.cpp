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

fs::path knownFolder(REFKNOWNFOLDERID id, std::string_view folder)
{
    PWSTR raw = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &raw);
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
