// What the bus connection accepts before it connects: addresses that start no process, and from
// other programs no network either; and text that libdbus would refuse made valid UTF-8.
#include "host/linux/bus_connection.h"
#include "ui/text/text_line.h"

#include <gtest/gtest.h>
#include <string>

namespace host {
namespace {

TEST(BusAddress, OnlyAddressesOfARunningBusAreUsed)
{
    // Whether the address is used from this process's environment, and from another program.
    const struct {
        std::string address;
        bool used;
        bool usedAnnounced;
    } cases[] = {
        { "unix:path=/run/user/1000/bus", true, true },
        { "unix:abstract=/tmp/dbus-x,guid=0123456789abcdef0123456789abcdef", true, true },
        { "unix:path=/tmp/a;unix:path=/tmp/b", true, true },
        // Across a network: only where this process's own environment says so.
        { "tcp:host=localhost,port=4711", true, false },
        { "nonce-tcp:host=localhost,port=4711,noncefile=/tmp/nonce", true, false },
        { "unix:path=/tmp/a;tcp:host=example.org,port=4711", true, false },
        // These would start a process to find or make a bus.
        { "autolaunch:", false, false },
        { "autolaunch:scope=*user", false, false },
        { "unixexec:path=/bin/true", false, false },
        { "launchd:env=DBUS_LAUNCHD_SESSION_BUS_SOCKET", false, false },
        { "unix:path=/tmp/a;autolaunch:", false, false },
        { "", false, false },
        { "not an address", false, false },
        { "unix:path=/tmp/a,path", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(isConnectOnlyAddress(c.address), c.used);
        EXPECT_EQ(isConnectOnlyAddress(c.address, AddressOrigin::Environment), c.used);
        EXPECT_EQ(isConnectOnlyAddress(c.address, AddressOrigin::Announced), c.usedAnnounced);
    }
}

TEST(BusText, InvalidUtf8BecomesReplacementCharacters)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::string text;
        std::string valid;
    } cases[] = {
        { "ASCII", "i am version 2", "i am version 2" },
        { "Cyrillic", "Шинэ хувилбар", "Шинэ хувилбар" },
        { "four bytes", "\xF0\x9F\x99\x82", "\xF0\x9F\x99\x82" },
        { "a lone continuation byte", "a\x80z", "a" + replacement + "z" },
        { "a cut sequence at the end", "ab\xD0", "ab" + replacement },
        { "a cut sequence before ASCII", "\xE2\x82x", replacement + "x" },
        { "a cut sequence before a character", "\xF0\x9F\x99\xD0\xA8", replacement + "\xD0\xA8" },
        { "an overlong slash", "\xC0\xAF", replacement + replacement },
        { "an overlong three-byte form", "\xE0\x80\xAF", replacement + replacement + replacement },
        { "a surrogate", "\xED\xA0\x80", replacement + replacement + replacement },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80",
            replacement + replacement + replacement + replacement },
        { "NUL, which a D-Bus string cannot hold", std::string("a\0b", 3),
            "a" + replacement + "b" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(validUtf8(c.text), c.valid);
        EXPECT_TRUE(dbus_validate_utf8(validUtf8(c.text).c_str(), nullptr));
    }
}

// What a screen reader is sent of a text is what the window draws: the same characters, with
// U+FFFD in the same places.
TEST(BusText, ScreenReaderTextIsTheTextThatIsDrawn)
{
    for (const std::string text : {
             "a\xE2\x82z",
             "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
             "\xC0\x80\xE0\x80\x80\xF0\x80\x80\x80",
             "\xED\xA0\x80\xF4\x90\x80\x80\xF5\xFF",
             "Версия\xE2\x80 2\xF0\x9F\x98",
         }) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(validUtf8(text), ui::TextLine::layout(text, ui::TextStyle {}).text());
    }
}

} // namespace
} // namespace host
