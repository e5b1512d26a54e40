// new-version-installer.exe read through UI Automation from another process, as a screen reader
// reads it.
#include "tests/host/win32/launched_app.h"
#include "tests/host/win32/uia_client.h"

#include <chrono>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using namespace std::chrono_literals;

TEST(UiaClient, ReadsTheInstallersWindowFromAnotherProcess)
{
    host::test::exitOnUnhandledException();
    host::test::LaunchedApp app(host::test::installerPath());
    ASSERT_NE(app.window(), nullptr);
    std::string walked;
    try {
        walked = host::test::walkThroughUiAutomation(app.window());
    } catch (const std::runtime_error& error) {
        FAIL() << "walking the window through UI Automation: " << error.what();
    }
    std::cout << "UI Automation, from another process:\n" << walked << std::flush;
    // Names, Cyrillic included, come through UTF-16 unchanged.
    EXPECT_EQ(walked,
        "Window \"New Version Installer\" heading=none focusable=no content=yes\n"
        "  Text \"Шинэ хувилбар суулгагч\" heading=1 focusable=no content=yes\n"
        "  Text \"i am version 2\" heading=none focusable=no content=yes\n");
}

TEST(UiaClient, AnElementHeldWhileTheWindowClosesFailsCleanly)
{
    host::test::exitOnUnhandledException();
    host::test::LaunchedApp app(host::test::installerPath());
    ASSERT_NE(app.window(), nullptr);
    std::optional<host::test::HeldElement> window;
    try {
        window.emplace(app.window());
    } catch (const std::runtime_error& error) {
        FAIL() << error.what();
    }
    ASSERT_EQ(window->readName(), S_OK);
    // The program disconnects its elements as the window goes, and still ends at once.
    EXPECT_EQ(app.close(5s), std::optional<DWORD>(0));
    EXPECT_EQ(app.standardOutput(), "");
    EXPECT_TRUE(FAILED(window->readName())) << "the element answered after its program ended";
}

} // namespace
