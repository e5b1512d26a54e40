// What new-version-installer.exe carries: its version information, manifest and icon.
#include "host/win32/resources/resource_ids.h"
#include "tests/host/win32/launched_app.h"

#include <cwchar>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::vector<unsigned char> versionBlock()
{
    const std::wstring path = host::test::installerPath().wstring();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<unsigned char> block(size);
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        ADD_FAILURE() << "no version information, Windows error " << GetLastError();
    return block;
}

std::wstring versionString(std::vector<unsigned char>& block, const std::wstring& name)
{
    void* value = nullptr;
    UINT length = 0;
    const std::wstring query = L"\\StringFileInfo\\040904B0\\" + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length))
        return L"(missing)";
    return static_cast<const wchar_t*>(value);
}

TEST(InstallerResources, VersionIs2000ForFileAndProduct)
{
    auto block = versionBlock();
    ASSERT_FALSE(block.empty());
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, MAKELONG(0, 2));
    EXPECT_EQ(fixed.dwFileVersionLS, 0u);
    EXPECT_EQ(fixed.dwProductVersionMS, MAKELONG(0, 2));
    EXPECT_EQ(fixed.dwProductVersionLS, 0u);
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));

    const struct {
        const wchar_t* name;
        const wchar_t* expected;
    } strings[] = {
        { L"FileVersion", L"2.0.0.0" },
        { L"ProductVersion", L"2.0.0.0" },
        { L"ProductName", L"New Version Installer" },
        { L"FileDescription", L"New Version Installer" },
        { L"OriginalFilename", L"new-version-installer.exe" },
    };
    for (const auto& s : strings)
        EXPECT_EQ(versionString(block, s.name), s.expected)
            << std::string(s.name, s.name + std::wcslen(s.name));
}

TEST(InstallerResources, ManifestAsksForPerMonitorV2Utf8AndWindows10AndTheIconIsThere)
{
    const HMODULE module = LoadLibraryExW(host::test::installerPath().wstring().c_str(), nullptr,
        LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "Windows error " << GetLastError();
    const HRSRC manifest = FindResourceW(module, CREATEPROCESS_MANIFEST_RESOURCE_ID, RT_MANIFEST);
    ASSERT_NE(manifest, nullptr) << "no application manifest (RT_MANIFEST 1)";
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    const std::string text(bytes, SizeofResource(module, manifest));
    for (const char* wanted : {
             "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
             "PerMonitorV2</dpiAwareness>",
             "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">"
             "UTF-8</activeCodePage>",
             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
             "<requestedExecutionLevel level=\"asInvoker\"",
         })
        EXPECT_NE(text.find(wanted), std::string::npos) << "the manifest lacks " << wanted;

    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(UI_ICON_APPLICATION), RT_GROUP_ICON), nullptr)
        << "no application icon";
    FreeLibrary(module);
}

} // namespace
