// The Win32 host's error messages and its UTF-8 / UTF-16 conversions.
#include "host/win32/fatal_error.h"
#include "host/win32/host_error.h"
#include "host/win32/text_encoding.h"

#include <gtest/gtest.h>
#include <string>
#include <windows.h>

namespace {

TEST(HostError, SaysWhatFailedWithTheCodeAndTheSystemsText)
{
    const struct {
        std::uint32_t code;
        const char* expected; ///< the code, and ": " where the system has a text for it
    } cases[] = {
        { ERROR_CANNOT_FIND_WND_CLASS, "(Windows error 1407: " },
        { ERROR_ACCESS_DENIED, "(Windows error 5: " },
        { 0x80070005u, "(Windows error 0x80070005: " },
        { 0x00ABCDEFu, "(Windows error 11259375)" },
    };
    for (const auto& c : cases) {
        const host::HostError error("CreateWindowExW failed", c.code);
        const std::string what = error.what();
        SCOPED_TRACE(what);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(what.rfind("CreateWindowExW failed ", 0), 0u);
        EXPECT_NE(what.find(c.expected), std::string::npos);
        EXPECT_EQ(what.back(), ')');
        EXPECT_EQ(what.find_first_of("\r\n"), std::string::npos) << "one line";
    }
}

TEST(TextEncoding, ConvertsBothWaysAndReplacesWhatIsInvalid)
{
    const struct {
        const char* name;
        std::string utf8;
        std::wstring utf16;
    } cases[] = {
        { "empty", "", L"" },
        { "ascii", "New Version Installer", L"New Version Installer" },
        { "cyrillic", "Шинэ хувилбар суулгагч", L"Шинэ хувилбар суулгагч" },
        { "outside the BMP", "\xF0\x9F\x98\x80", L"\xD83D\xDE00" },
        { "embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(host::toUtf16(c.utf8), c.utf16);
        EXPECT_EQ(host::toUtf8(c.utf16), c.utf8);
    }
    EXPECT_EQ(host::toUtf16("a\xFF"
                            "b"),
        L"a\xFFFD"
        L"b")
        << "invalid UTF-8";
    EXPECT_EQ(host::toUtf8(L"a\xD800"
                           L"b"),
        "a\xEF\xBF\xBD"
        "b")
        << "unpaired surrogate";
}

TEST(FatalError, GoesToStandardErrorAsOneLineWhenThereIsOne)
{
    // A temporary file as standard error, as a test or a redirecting shell gives one; with
    // it the report must not open a message box, which would wait for a click.
    wchar_t folder[MAX_PATH + 1] {};
    wchar_t path[MAX_PATH + 1] {};
    ASSERT_NE(GetTempPathW(MAX_PATH, folder), 0u);
    ASSERT_NE(GetTempFileNameW(folder, L"err", 0, path), 0u);
    const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
        CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const HANDLE standardError = GetStdHandle(STD_ERROR_HANDLE);
    SetStdHandle(STD_ERROR_HANDLE, file);
    host::reportFatalError("CreateWindowExW failed (Windows error 1407: Шинэ)");
    SetStdHandle(STD_ERROR_HANDLE, standardError);

    char text[256] {};
    DWORD read = 0;
    OVERLAPPED start {};
    ReadFile(file, text, sizeof text - 1, &read, &start);
    CloseHandle(file);
    EXPECT_EQ(std::string(text, read),
        "new-version-installer: CreateWindowExW failed (Windows error 1407: Шинэ)\n");
}

} // namespace
