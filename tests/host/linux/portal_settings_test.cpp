// The settings portal's values as the desktop session takes them: the session of one window in
// this process, on a private session bus with the fake portal, served by the test's own poll
// loop, its settings read back exactly. The text-scaling factor at start and as it changes, what
// is no text scale, portals that leave and take over, answers from one that has left, signals
// from anyone else, and a host that leaves the factor to its display server.
#include "host/linux/desktop_session.h"
#include "tests/host/linux/desktop_test_support.h"
#include "ui/view/window_binding.h"
#include "ui/view/window_host.h"

#include <algorithm>
#include <deque>
#include <gtest/gtest.h>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace host::test {
namespace {

constexpr const char* textScaleNamespace = "org.gnome.desktop.interface";
constexpr const char* textScaleKey = "text-scaling-factor";
const std::string textScaleSetting = std::string(textScaleNamespace) + " " + textScaleKey;

/// The fake portal's arguments that give it the text-scaling factor `text`, of D-Bus type
/// `type`.
std::vector<std::string> textScaleArguments(const std::string& type, const std::string& text)
{
    return { "--setting", textScaleNamespace, textScaleKey, type, text };
}

/// What the fake portal prints when it is asked for the factor with `method`.
std::string textScaleRead(const std::string& method)
{
    return "read " + method + " " + textScaleSetting + "\n";
}

/// A window whose binding nobody draws: it only holds the settings the session writes, and
/// counts the writes.
class SessionWindow final : public ui::WindowHost, public DesktopWindow {
public:
    void wake() override { }
    void setTitle(const std::string&) override { }
    std::optional<ScreenPoint> screenOrigin() override { return std::nullopt; }
    ui::WindowBinding& binding() override
    {
        ++m_writes;
        return m_binding;
    }

    /// The settings the binding holds.
    std::string shown() const { return m_binding.desktopSettings().describe(); }
    int writes() const { return m_writes; }

private:
    int m_writes = 0;
    ui::WindowBinding m_binding { *this, ui::WindowMetrics { 1280, 720, 1.0 } };
};

/// The settings as describe() prints them.
std::string settings(ui::Appearance appearance, double textScale)
{
    return ui::DesktopSettings { .appearance = appearance, .textScale = textScale }.describe();
}

/// One window's session on a bus of its own, and the portals the test starts there.
class PortalRun {
public:
    explicit PortalRun(PortalSettings followed = {})
        : m_session(m_window, "portal-settings-test", followed)
    {
    }

    /// A fake portal with these arguments (VALUE VERSION ...), once it owns its name; at once
    /// when `waitForName` is false (it may be waiting in the queue for the name).
    ChildProcess& startPortal(std::vector<std::string> arguments, bool waitForName = true)
    {
        arguments.insert(
            arguments.begin(), { systemPython, std::string(scriptDir) + "/fake_portal.py" });
        auto& portal = m_portals.emplace_back(arguments, m_bus.environment());
        if (waitForName) {
            EXPECT_TRUE(portal.waitForOutput("ready\n")) << portal.standardError();
        }
        return portal;
    }

    void connect()
    {
        DesktopBusAddresses addresses;
        addresses.sessionBus = m_bus.address();
        m_session.connect(addresses);
    }

    /// Serves the session's bus until `done`; false when it is not done within the time limit.
    bool serveUntil(const std::function<bool()>& done, Clock::duration timeout = settleTimeout)
    {
        const auto deadline = Clock::now() + timeout;
        while (!done()) {
            if (Clock::now() >= deadline)
                return false;
            std::vector<pollfd> descriptors;
            const int wait = m_session.addPollDescriptors(descriptors);
            // The portal's output is looked at between polls.
            constexpr int longest = 20;
            poll(descriptors.data(), descriptors.size(),
                wait < 0 ? longest : std::min(wait, longest));
            m_session.handlePollResults(descriptors);
        }
        return true;
    }

    ::testing::AssertionResult serveUntilOutput(ChildProcess& portal, const std::string& text)
    {
        if (serveUntil([&] { return portal.standardOutput().find(text) != std::string::npos; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the portal never printed \"" << text << "\"; it printed:\n"
            << portal.standardOutput() << portal.standardError();
    }

    /// Writes `commands` to `portal`, then has it make a round trip to the session's
    /// connection: everything it sent before has been handled once that returns.
    ::testing::AssertionResult tell(ChildProcess& portal, const std::vector<std::string>& commands)
    {
        for (const auto& command : commands)
            portal.writeLine(command);
        const std::string tag = std::to_string(++m_pings);
        portal.writeLine("ping " + tag);
        return serveUntilOutput(portal, "pong " + tag + "\n");
    }

    /// Serves until the binding holds `expected`.
    ::testing::AssertionResult serveUntilShown(const std::string& expected)
    {
        if (serveUntil([&] { return m_window.shown() == expected; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the binding holds " << m_window.shown() << ", not " << expected;
    }

    PrivateSessionBus& bus() { return m_bus; }
    SessionWindow& window() { return m_window; }
    DesktopSession& session() { return m_session; }

private:
    PrivateSessionBus m_bus { "" };
    std::deque<ChildProcess> m_portals;
    SessionWindow m_window;
    DesktopSession m_session;
    int m_pings = 0;
};

TEST(PortalTextScale, IsReadAtStartAsAFactorWithinGnomesRange)
{
    const struct {
        const char* what;
        const char* version;
        std::vector<std::string> setting;
        double textScale;
    } cases[] = {
        { "ReadOne", "2", textScaleArguments("d", "1.5"), 1.5 },
        { "Read, one more variant around it", "1", textScaleArguments("d", "1.5"), 1.5 },
        { "inside a variant of its own", "2", textScaleArguments("v", "<1.25>"), 1.25 },
        { "Read, inside a variant of its own", "1", textScaleArguments("v", "<<2.5>>"), 2.5 },
        { "above GNOME's largest", "2", textScaleArguments("d", "10"), 3 },
        { "below GNOME's smallest", "2", textScaleArguments("d", "0.25"), 0.5 },
        { "a portal without the key", "2", {}, 1 },
        { "Read from a portal without the key", "1", {}, 1 },
        { "a string", "2", textScaleArguments("s", "'1.5'"), 1 },
        { "an integer", "2", textScaleArguments("i", "2"), 1 },
        { "an unsigned integer", "2", textScaleArguments("u", "2"), 1 },
        { "zero", "2", textScaleArguments("d", "0"), 1 },
        { "negative", "2", textScaleArguments("d", "-1.5"), 1 },
        { "not a number", "2", textScaleArguments("d", "nan"), 1 },
        { "infinite", "2", textScaleArguments("d", "inf"), 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PortalRun run;
        // Dark, so that the appearance is seen to be taken beside the factor.
        std::vector<std::string> arguments = { "1", c.version };
        arguments.insert(arguments.end(), c.setting.begin(), c.setting.end());
        auto& portal = run.startPortal(arguments);
        run.connect();
        ASSERT_TRUE(
            run.serveUntilOutput(portal, textScaleRead(*c.version == '2' ? "ReadOne" : "Read")));
        ASSERT_TRUE(run.tell(portal, {}));
        EXPECT_EQ(run.window().shown(), settings(ui::Appearance::Dark, c.textScale));
        EXPECT_EQ(run.session().settings().describe(), run.window().shown());
    }
}

TEST(PortalTextScale, FollowsItsChangesAndKeepsTheLastForWhatIsNoFactor)
{
    PortalRun run;
    auto& portal
        = run.startPortal({ "0", "2", "--setting", textScaleNamespace, textScaleKey, "d", "1.5" });
    run.connect();
    ASSERT_TRUE(run.serveUntilShown(settings(ui::Appearance::Light, 1.5)));
    const auto change
        = [](const std::string& value) { return "change " + textScaleSetting + " " + value; };
    // Each step from the one before; the whole value is written only when it changed.
    const struct {
        std::string command;
        ui::Appearance appearance;
        double textScale;
        bool written;
    } steps[] = {
        { change("d 2"), ui::Appearance::Light, 2, true },
        { "set 1", ui::Appearance::Dark, 2, true },
        { change("d 10"), ui::Appearance::Dark, 3, true },
        { change("d 3"), ui::Appearance::Dark, 3, false },
        { change("d 4"), ui::Appearance::Dark, 3, false },
        { change("d 0.1"), ui::Appearance::Dark, 0.5, true },
        { change("s '2'"), ui::Appearance::Dark, 0.5, false },
        { change("i 2"), ui::Appearance::Dark, 0.5, false },
        { change("b true"), ui::Appearance::Dark, 0.5, false },
        { change("d 0"), ui::Appearance::Dark, 0.5, false },
        { change("d -2"), ui::Appearance::Dark, 0.5, false },
        { change("d nan"), ui::Appearance::Dark, 0.5, false },
        { change("d inf"), ui::Appearance::Dark, 0.5, false },
        { change("d -inf"), ui::Appearance::Dark, 0.5, false },
        { change("v <1.25>"), ui::Appearance::Dark, 1.25, true },
        { change("v <<2.5>>"), ui::Appearance::Dark, 2.5, true },
        { change("v <'big'>"), ui::Appearance::Dark, 2.5, false },
        { "set 0", ui::Appearance::Light, 2.5, true },
        { change("d 1"), ui::Appearance::Light, 1, true },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.command);
        const int writes = run.window().writes();
        ASSERT_TRUE(run.tell(portal, { step.command }));
        EXPECT_EQ(run.window().shown(), settings(step.appearance, step.textScale));
        EXPECT_EQ(run.session().settings().describe(), run.window().shown());
        EXPECT_EQ(run.window().writes() - writes, step.written ? 1 : 0);
    }
    // Only the appearances are kept for the stats.
    EXPECT_EQ(run.session().appearanceChanges(), 2);
}

TEST(PortalTextScale, BelievesNoSignalFromAnotherConnection)
{
    PortalRun run;
    auto& portal
        = run.startPortal({ "0", "2", "--setting", textScaleNamespace, textScaleKey, "d", "1.5" });
    run.connect();
    ASSERT_TRUE(run.serveUntilShown(settings(ui::Appearance::Light, 1.5)));
    BusClient other(run.bus().address());
    const std::string self = dbus_bus_get_unique_name(other.get());
    std::string sessionName;
    for (const auto& name : connectionsOf(other, getpid())) {
        if (name != self)
            sessionName = name;
    }
    ASSERT_FALSE(sessionName.empty()) << "the session has no connection on the bus";
    // Sent to the session alone, which no match rule holds back, and to everyone.
    for (const bool direct : { true, false }) {
        SCOPED_TRACE(direct ? "sent to the session" : "sent to everyone");
        Message signal(dbus_message_new_signal("/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.Settings", "SettingChanged"));
        if (direct)
            dbus_message_set_destination(signal.get(), sessionName.c_str());
        MessageWriter out(*signal);
        out.string(textScaleNamespace);
        out.string(textScaleKey);
        auto value = out.open(DBUS_TYPE_VARIANT, "d");
        value.real(2.5);
        out.close(value);
        dbus_connection_send(other.get(), signal.get(), nullptr);
        // The bus has passed the signal on when it answers a call that came after it, before
        // the portal's round trip.
        other.call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "GetId");
        ASSERT_TRUE(run.tell(portal, {}));
        EXPECT_EQ(run.window().shown(), settings(ui::Appearance::Light, 1.5));
    }
}

TEST(PortalTextScale, APortalThatTakesOverIsReadAnewAndWhatItLacksIsTheDefault)
{
    PortalRun run;
    auto& first
        = run.startPortal({ "1", "2", "--setting", textScaleNamespace, textScaleKey, "d", "1.25" });
    run.connect();
    ASSERT_TRUE(run.serveUntilShown(settings(ui::Appearance::Dark, 1.25)));
    // One that leaves takes nothing with it.
    ASSERT_TRUE(run.tell(first, { "release" }));
    EXPECT_EQ(run.window().shown(), settings(ui::Appearance::Dark, 1.25));
    // The next has neither setting.
    auto& second = run.startPortal({ "-", "2" });
    ASSERT_TRUE(run.serveUntilOutput(second, textScaleRead("ReadOne")));
    ASSERT_TRUE(run.tell(second, {}));
    EXPECT_EQ(run.window().shown(), settings(ui::Appearance::Light, 1));
    // Its signals are believed, the first one's no more.
    ASSERT_TRUE(run.tell(second, { "change " + textScaleSetting + " d 2" }));
    EXPECT_EQ(run.window().shown(), settings(ui::Appearance::Light, 2));
    ASSERT_TRUE(run.tell(first, { "change " + textScaleSetting + " d 2.75", "set 1" }));
    EXPECT_EQ(run.window().shown(), settings(ui::Appearance::Light, 2));
}

TEST(PortalTextScale, DropsAnswersFromAPortalThatHasLeft)
{
    PortalRun run;
    // The first portal sits on its answers until after it has let the name go; the second is
    // queued for the name meanwhile.
    auto& first = run.startPortal(
        { "1", "2", "--setting", textScaleNamespace, textScaleKey, "d", "1.25", "--hold" });
    run.connect();
    ASSERT_TRUE(run.serveUntilOutput(first, textScaleRead("ReadOne")));
    auto& second = run.startPortal(
        { "0", "2", "--setting", textScaleNamespace, textScaleKey, "d", "2.5" }, false);
    first.writeLine("release");
    ASSERT_TRUE(first.waitForOutput("released\n", settleTimeout)) << first.standardError();
    ASSERT_TRUE(run.serveUntilOutput(second, "ready\n"));
    ASSERT_TRUE(run.serveUntilShown(settings(ui::Appearance::Light, 2.5)));
    // The old answers come last.
    ASSERT_TRUE(run.tell(first, { "answer" }));
    EXPECT_EQ(run.window().shown(), settings(ui::Appearance::Light, 2.5));
    // The portal that has the name is still the one believed.
    ASSERT_TRUE(run.tell(second, { "change " + textScaleSetting + " d 1.75" }));
    EXPECT_EQ(run.window().shown(), settings(ui::Appearance::Light, 1.75));
}

TEST(PortalTextScale, AHostThatLeavesItNeverAsksForIt)
{
    // As the X11 host does: its display server's scale has the factor in it already.
    PortalRun run(PortalSettings { .textScale = false });
    auto& portal
        = run.startPortal({ "1", "2", "--setting", textScaleNamespace, textScaleKey, "d", "2" });
    run.connect();
    ASSERT_TRUE(run.serveUntilShown(settings(ui::Appearance::Dark, 1)));
    ASSERT_TRUE(run.tell(portal, { "change " + textScaleSetting + " d 2.5" }));
    EXPECT_EQ(run.window().shown(), settings(ui::Appearance::Dark, 1));
    // The appearance is still followed.
    ASSERT_TRUE(run.tell(portal, { "set 2" }));
    EXPECT_EQ(run.window().shown(), settings(ui::Appearance::Light, 1));
    EXPECT_EQ(portal.standardOutput().find(textScaleSetting), std::string::npos)
        << portal.standardOutput();
}

} // namespace
} // namespace host::test
