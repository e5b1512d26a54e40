// The X11 program's window as screen readers see it over AT-SPI2: a real window under Xvfb, a
// private session bus with the accessibility bus and registry of at-spi2-core, and the client
// library screen readers use (pyatspi) or the test's own D-Bus calls, and callers that push the
// bridge's arithmetic to the ends of int32 or never read their replies.
#include "tests/host/linux/desktop_test_support.h"

#include <X11/Xlib.h>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <regex>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace host::test {
namespace {

/// Where the tests put the window, so that screen coordinates differ from window coordinates.
constexpr int windowX = 30;
// Both values are positive here; the int32 test also moves the window to their negatives.
constexpr int windowY = 20;
/// The top bar's height, logical pixels: the body, where the version line is centred, is below.
constexpr double topBarHeight = 64;

/// The program on its own display and session bus, with accessibility on.
struct AccessibleRun {
    // The members are built in declaration order: the Xvfb server, a display connection to it, a
    // session bus given that display's name, and a client of that bus. Each one needs the one
    // before it, so the fields must keep this order. The scale test asks for a 2700x1600 screen so
    // that its 2560x1440 window fits at 30,20.
    explicit AccessibleRun(int screenWidth = 1920, int screenHeight = 1080)
        : server(screenWidth, screenHeight)
        , display(server.name())
        , bus(server.name())
        , session(bus.address())
    {
    }

    /// Starts the program (with `more` in its environment) and waits for its window.
    ::testing::AssertionResult start(EnvironmentChanges more = {})
    {
        // The program's environment comes from the session bus, with `more` merged in, placed on
        // this server's display.
        app.emplace(onDisplay(server.name(), bus.environment(std::move(more))));
        // Waits for a window owned by the program's pid; on failure, the program's stderr goes
        // into the message.
        const auto found = display.waitForWindowOf(app->pid());
        if (!found)
            return ::testing::AssertionFailure()
                << "no window appeared; stderr: " << app->standardError();
        window = *found;
        return ::testing::AssertionSuccess();
    }
    /// Turns accessibility on and waits until the program is registered with the registry.
    ::testing::AssertionResult enableAccessibility()
    {
        // Turns IsEnabled on in the session's accessibility status before connecting to the
        // accessibility bus, whose address is asked of the session bus.
        setAccessibilityStatus(session, "IsEnabled", true);
        accessibility.emplace(accessibilityBusAddress(session));
        // Waits until the registry lists an application with the program's pid; its bus name is
        // kept in appName for every later call.
        const auto name = waitForApplication(*accessibility, app->pid());
        if (!name)
            return ::testing::AssertionFailure() << "the program did not register with the "
                                                    "registry; stderr: "
                                                 << app->standardError();
        appName = *name;
        return ::testing::AssertionSuccess();
    }
    // With None, no window keeps the input focus. The sync makes the server handle the change
    // before the test goes on, so that the program's response to it follows in order.
    void focus(WindowId target)
    {
        XSetInputFocus(display.get(), target, RevertToNone, CurrentTime);
        display.sync();
    }
    void closeAndExpectQuietSuccess()
    {
        // Asks the window to close and expects exit code 0 within five seconds, with nothing on
        // either stream. A failed ASSERT returns only from this helper, so the calling test still
        // ends normally.
        display.sendClose(window);
        const auto status = app->waitForExit(5s);
        ASSERT_TRUE(status.has_value()) << "still running after WM_DELETE_WINDOW";
        EXPECT_EQ(*status, 0) << app->standardError();
        EXPECT_EQ(app->standardOutput(), "");
        EXPECT_EQ(app->standardError(), "");
    }

    PrivateXvfb server;
    TestDisplay display;
    PrivateSessionBus bus;
    BusClient session;
    // Empty until enableAccessibility runs or a test sets it; reset closes that connection.
    std::optional<BusClient> accessibility;
    // Empty until start runs; every helper that reads the program's pid or streams needs it.
    std::optional<AppProcess> app;
    // Set by start once the program's window is found.
    WindowId window = 0;
    // The program's bus name on the accessibility bus, filled in by enableAccessibility.
    std::string appName;
};

/// The object paths of the reply's `a(so)` references.
std::vector<std::string> childPaths(
    BusClient& client, const std::string& name, const std::string& path)
{
    // A reply of any other signature, such as an error, gives no paths; the callers' size checks
    // then report the failure.
    auto reply = client.call(name, path, "org.a11y.atspi.Accessible", "GetChildren");
    std::vector<std::string> paths;
    if (!dbus_message_has_signature(reply.get(), "a(so)"))
        return paths;
    DBusMessageIter iter;
    DBusMessageIter items;
    dbus_message_iter_init(reply.get(), &iter);
    dbus_message_iter_recurse(&iter, &items);
    // Each struct is a bus name followed by an object path; only the path is kept.
    for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT;
         dbus_message_iter_next(&items)) {
        DBusMessageIter item;
        const char* object = nullptr;
        dbus_message_iter_recurse(&items, &item);
        // Steps past the bus name to the path.
        dbus_message_iter_next(&item);
        dbus_message_iter_get_basic(&item, &object);
        paths.emplace_back(object);
    }
    return paths;
}

/// Every basic argument of `reply`, depth first, as text, joined by spaces.
std::string argumentsOf(DBusMessage& reply)
{
    // Containers are flattened, so a struct (so) becomes "name path". For example, a (sii) reply
    // holding "am", 2 and 4 becomes "am 2 4". An empty leading string adds nothing, not even a
    // space, so ("", 14, 14) prints as "14 14".
    std::string joined;
    // The generic lambda takes itself as `self`, because a lambda cannot name itself to recurse
    // into containers.
    const auto visit = [&joined](DBusMessageIter& iter, auto& self) -> void {
        for (; dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_INVALID;
             dbus_message_iter_next(&iter)) {
            const int type = dbus_message_iter_get_arg_type(&iter);
            if (dbus_type_is_container(type)) {
                DBusMessageIter inner;
                dbus_message_iter_recurse(&iter, &inner);
                self(inner, self);
                continue;
            }
            // The union is read by the member that matches the argument's type; types not listed
            // below print "?".
            DBusBasicValue value;
            dbus_message_iter_get_basic(&iter, &value);
            if (!joined.empty())
                joined += " ";
            if (type == DBUS_TYPE_STRING || type == DBUS_TYPE_OBJECT_PATH)
                joined += value.str;
            else if (type == DBUS_TYPE_UINT32)
                joined += std::to_string(value.u32);
            else if (type == DBUS_TYPE_INT32)
                joined += std::to_string(value.i32);
            else if (type == DBUS_TYPE_INT16)
                joined += std::to_string(value.i16);
            else if (type == DBUS_TYPE_BOOLEAN)
                joined += value.bool_val ? "true" : "false";
            else
                joined += "?";
        }
    };
    DBusMessageIter iter;
    // A reply with no arguments, such as a successful Set, or an empty array leaves the text
    // empty.
    if (dbus_message_iter_init(&reply, &iter))
        visit(iter, visit);
    return joined;
}

/// A client of a bus that writes and never reads: its replies pile up wherever they are kept.
/// It speaks D-Bus on a socket of its own, since libdbus reads whenever it writes.
class DeafClient {
public:
    /// Connects to the unix socket of `address` and authenticates; throws std::runtime_error
    /// on failure.
    explicit DeafClient(const std::string& address)
    {
        // Only the first entry of the address is used; its path or abstract key gives the socket.
        DBusAddressEntry** entries = nullptr;
        int count = 0;
        if (!dbus_parse_address(address.c_str(), &entries, &count, nullptr) || count < 1)
            throw std::runtime_error("cannot parse the bus address " + address);
        sockaddr_un name {};
        name.sun_family = AF_UNIX;
        socklen_t length = sizeof name;
        // A filesystem path is copied and truncated to fit sun_path; the length stays the whole
        // structure.
        if (const char* path = dbus_address_entry_get_value(entries[0], "path")) {
            std::snprintf(name.sun_path, sizeof name.sun_path, "%s", path);
        } else if (const char* abstract = dbus_address_entry_get_value(entries[0], "abstract")) {
            // The name of an abstract socket follows a NUL, and is not terminated.
            const std::size_t size = std::min(std::strlen(abstract), sizeof name.sun_path - 1);
            // The leading NUL is already there from the zeroed sockaddr. The length counts exactly
            // the name's bytes, since for abstract sockets any trailing zeros would become part of
            // the name.
            std::memcpy(name.sun_path + 1, abstract, size);
            length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + size);
        }
        dbus_address_entries_free(entries);
        // SOCK_CLOEXEC keeps this socket out of child processes that the test starts.
        m_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_socket < 0 || connect(m_socket, reinterpret_cast<sockaddr*>(&name), length) != 0)
            throw std::runtime_error(
                "cannot connect to " + address + ": errno " + std::to_string(errno));
        // For EXTERNAL authentication the uid is sent as decimal text with each character
        // hex-encoded, so uid 1000 becomes 31303030.
        std::string hexUid;
        for (const char digit : std::to_string(getuid())) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(digit));
            hexUid += pair;
        }
        // D-Bus expects one NUL byte before the first authentication command.
        write(std::string(1, '\0') + "AUTH EXTERNAL " + hexUid + "\r\n");
        std::string answer;
        char c = 0;
        // Reads one byte at a time up to the first CRLF, so nothing after the reply line is
        // consumed. If the stream ends early, the partial answer fails the OK check.
        while (answer.find("\r\n") == std::string::npos && read(m_socket, &c, 1) == 1)
            answer += c;
        if (answer.rfind("OK ", 0) != 0)
            throw std::runtime_error("the bus refused the test's authentication: " + answer);
        // After BEGIN the stream carries messages. Hello is sent first so that the bus gives this
        // connection a name; its reply, like every later one, is never read.
        write("BEGIN\r\n");
        send(makeCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello"));
    }
    ~DeafClient() { close(m_socket); }
    DeafClient(const DeafClient&) = delete;
    DeafClient& operator=(const DeafClient&) = delete;

    void send(Message message)
    {
        // Serials start at 1, which Hello takes, and rise by one per message.
        dbus_message_set_serial(message.get(), ++m_serial);
        char* data = nullptr;
        int size = 0;
        if (!dbus_message_marshal(message.get(), &data, &size))
            throw std::bad_alloc();
        write(std::string(data, static_cast<std::size_t>(size)));
        dbus_free(data);
    }
    /// Whether the bus has read everything written so far, waiting up to `timeout`.
    bool waitUntilRead(Clock::duration timeout)
    {
        int unread = 0;
        waitUntil(
            [&] { return ioctl(m_socket, SIOCOUTQ, &unread) != 0 || unread == 0; }, timeout, 10ms);
        return unread == 0;
    }

private:
    // Writes in a loop, because a write may take only part of the bytes. It blocks while the
    // socket buffer is full, so send stalls once the bus stops reading; a zero or negative result
    // throws with errno.
    void write(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t written = ::write(m_socket, bytes.data() + done, bytes.size() - done);
            if (written <= 0)
                throw std::runtime_error(
                    "writing to the bus failed: errno " + std::to_string(errno));
            done += static_cast<std::size_t>(written);
        }
    }

    // The socket is owned by this object and closed in the destructor; copying is deleted so it is
    // closed only once.
    int m_socket = -1;
    dbus_uint32_t m_serial = 0;
};

/// The program's environment for measuring its memory: under AddressSanitizer, without the
/// quarantine where freed memory waits (256 MiB), which would be measured instead.
EnvironmentChanges forMeasuringMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    // Appends to any ASAN_OPTIONS the test itself runs with, keeping them for the program. Without
    // AddressSanitizer the environment is left as it is.
    const char* options = std::getenv("ASAN_OPTIONS");
    return { { "ASAN_OPTIONS",
        std::string(options != nullptr ? options : "")
            + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0" } };
#else
    return {};
#endif
}

TEST(AtspiWindow, ScreenReaderClientReadsNamesRolesLevelAndExtentsAtEachScale)
{
    // With no X resources the scale is 1, and Xft.dpi 192 gives scale 2. The heading's 252x28
    // becomes 504x56, while the label's 92x20 becomes 182x40.
    const struct {
        std::optional<std::string> resources;
        double scale;
        std::string expected;
    } cases[] = {
        { std::nullopt, 1.0,
            "application \"new-version-installer\" toolkit=ui version=2.0.0\n"
            "  frame \"New Version Installer\" "
            "states=active,enabled,resizable,sensitive,showing,visible window=0,0 1280x720 "
            "screen=30,20 1280x720 layer=window\n"
            "    heading \"Шинэ хувилбар суулгагч\" level:1 "
            "states=enabled,sensitive,showing,visible window=16,18 252x28 screen=46,38 252x28 "
            "layer=widget text=\"Шинэ хувилбар суулгагч\" characters=22\n"
            "    label \"i am version 2\" states=enabled,sensitive,showing,visible "
            "window=594,382 92x20 screen=624,402 92x20 layer=widget text=\"i am version 2\" "
            "characters=14\n" },
        { "Xft.dpi: 192\n", 2.0,
            "application \"new-version-installer\" toolkit=ui version=2.0.0\n"
            "  frame \"New Version Installer\" "
            "states=active,enabled,resizable,sensitive,showing,visible window=0,0 2560x1440 "
            "screen=30,20 2560x1440 layer=window\n"
            "    heading \"Шинэ хувилбар суулгагч\" level:1 "
            "states=enabled,sensitive,showing,visible window=32,36 504x56 screen=62,56 504x56 "
            "layer=widget text=\"Шинэ хувилбар суулгагч\" characters=22\n"
            "    label \"i am version 2\" states=enabled,sensitive,showing,visible "
            "window=1189,764 182x40 screen=1219,784 182x40 layer=widget text=\"i am version 2\" "
            "characters=14\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        // A 2700x1600 screen holds the 2560x1440 window of scale 2 at 30,20.
        AccessibleRun run(2700, 1600);
        // The resources are set before start, so they are in place for the program's first frame.
        run.display.setResources(c.resources);
        ASSERT_TRUE(run.start());
        // Moved once the window exists, so screen= in the dump is window= plus 30,20: the heading
        // at 16,18 is reported at 46,38.
        XMoveWindow(run.display.get(), run.window, windowX, windowY);
        // Focused before registration, so the frame is reported with the active state.
        run.focus(run.window);
        ASSERT_TRUE(run.enableAccessibility());

        // The Python client runs with the same session bus and display and is given the pid to
        // find. Its printed tree is compared whole.
        ChildProcess walk({ systemPython, std::string(scriptDir) + "/atspi_walk.py",
                              std::to_string(run.app->pid()) },
            run.bus.environment(onDisplay(run.server.name())));
        const auto status = walk.waitForExit(30s);
        ASSERT_TRUE(status.has_value()) << "the walk did not end";
        ASSERT_EQ(*status, 0) << walk.standardError();
        const std::string dump = walk.standardOutput();
        // As the client printed it.
        std::printf("%s", dump.c_str());
        EXPECT_EQ(dump, c.expected);

        // The version line's centre is the body's: below the top bar, in the middle.
        static const std::regex label(R"(label .* window=(\d+),(\d+) (\d+)x(\d+) )");
        std::smatch match;
        ASSERT_TRUE(std::regex_search(dump, match, label)) << dump;
        // Measured from the X window, so the check also holds for the scaled window, whose bar is
        // 128 tall at scale 2.
        const auto [width, height] = run.display.size(run.window);
        const double centreX = std::stoi(match[1]) + std::stoi(match[3]) / 2.0;
        const double centreY = std::stoi(match[2]) + std::stoi(match[4]) / 2.0;
        const double bar = topBarHeight * c.scale;
        EXPECT_NEAR(centreX, width / 2.0, 1.0);
        EXPECT_NEAR(centreY, bar + (height - bar) / 2.0, 1.0);
        // Screen coordinates are the X window's.
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        // The window's 0,0 translated to root coordinates is where the frame really is on the
        // screen.
        XTranslateCoordinates(
            run.display.get(), run.window, run.display.root(), 0, 0, &rootX, &rootY, &child);
        // The trailing space stops 30,20 from matching a longer number such as 30,200.
        EXPECT_NE(dump.find("screen=" + std::to_string(rootX) + "," + std::to_string(rootY) + " "),
            std::string::npos)
            << "the frame is at " << rootX << "," << rootY << " on the screen";
        // No node in the dump may be reported as focusable.
        EXPECT_EQ(dump.find("focusable"), std::string::npos);
        run.closeAndExpectQuietSuccess();
    }
}

TEST(AtspiWindow, AnnouncesActivationWhenTheWindowGainsAndLosesTheFocus)
{
    AccessibleRun run;
    ASSERT_TRUE(run.start());
    // Focus is taken away before registration, so the first event the listener sees is an
    // activation.
    run.focus(None);
    ASSERT_TRUE(run.enableAccessibility());
    ChildProcess listener({ systemPython, std::string(scriptDir) + "/atspi_events.py",
                              std::to_string(run.app->pid()), "4" },
        run.bus.environment(onDisplay(run.server.name())));
    // Focus changes wait until the listener prints ready, so none of them happen before it is
    // listening.
    ASSERT_TRUE(listener.waitForOutput("ready\n")) << listener.standardError();
    run.focus(run.window);
    run.focus(None);
    const auto status = listener.waitForExit(30s);
    ASSERT_TRUE(status.has_value());
    // Each focus change gives a window event and then an active-state change whose last field is 1
    // on gain and 0 on loss, in that order.
    EXPECT_EQ(listener.standardOutput(),
        "ready\n"
        "window:activate \"New Version Installer\" 0\n"
        "object:state-changed:active \"New Version Installer\" 1\n"
        "window:deactivate \"New Version Installer\" 0\n"
        "object:state-changed:active \"New Version Installer\" 0\n")
        << listener.standardError();
    run.closeAndExpectQuietSuccess();
}

TEST(AtspiWindow, AnswersEachCallFromTheTreeAndBadOnesWithTheRightError)
{
    AccessibleRun run;
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.enableAccessibility());
    BusClient& client = *run.accessibility;
    const std::string root = "/org/a11y/atspi/accessible/root";
    // The root has one child, the frame, and the frame has two: the heading first, then the label,
    // as in the tree dump.
    const auto windowPaths = childPaths(client, run.appName, root);
    ASSERT_EQ(windowPaths.size(), 1u);
    const std::string frame = windowPaths[0];
    const auto texts = childPaths(client, run.appName, frame);
    ASSERT_EQ(texts.size(), 2u);
    const std::string& heading = texts[0];
    const std::string& label = texts[1];

    using Write = std::function<void(MessageWriter&)>;
    // Each builder returns a writer for a call's arguments, so each row of the tables below states
    // its arguments by value.
    const auto ints = [](std::vector<std::int32_t> values) -> Write {
        return [values](MessageWriter& out) {
            for (const auto value : values)
                out.int32(value);
        };
    };
    // Int32 values followed by a uint32, the shape of the calls that take a coordinate type or a
    // text boundary.
    const auto intsThen = [](std::vector<std::int32_t> values, std::uint32_t last) -> Write {
        return [values, last](MessageWriter& out) {
            for (const auto value : values)
                out.int32(value);
            out.uint32(last);
        };
    };
    const auto strings = [](std::vector<std::string> values) -> Write {
        return [values](MessageWriter& out) {
            for (const auto& value : values)
                out.string(value);
        };
    };
    // Writes an interface, a property name and a variant holding either int32 7 or the string
    // "seven", so Set is tested with both a right and a wrong value type.
    const auto setProperty = [](std::string interface, std::string name, bool asInt) -> Write {
        return [=](MessageWriter& out) {
            out.string(interface);
            out.string(name);
            auto value = out.open(DBUS_TYPE_VARIANT, asInt ? "i" : "s");
            if (asInt)
                value.int32(7);
            else
                value.string("seven");
            out.close(value);
        };
    };
    const char* accessible = "org.a11y.atspi.Accessible";
    const char* component = "org.a11y.atspi.Component";
    const char* text = "org.a11y.atspi.Text";
    const char* properties = DBUS_INTERFACE_PROPERTIES;
    const std::string invalid = DBUS_ERROR_INVALID_ARGS;
    // Each row must fail with exactly the named D-Bus error: ids that are zero, malformed, unused
    // or beyond 64 bits, and the path "/", are unknown objects. Index 2 is one past the frame's
    // last child, and three ints where GetText takes two is an extra argument.
    const struct {
        const char* what;
        std::string path;
        const char* interface;
        const char* member;
        Write arguments;
        std::string error;
    } bad[] = {
        { "a node that never was", "/org/a11y/atspi/accessible/999999", accessible, "GetRole", {},
            DBUS_ERROR_UNKNOWN_OBJECT },
        { "id 0", "/org/a11y/atspi/accessible/0", accessible, "GetRole", {},
            DBUS_ERROR_UNKNOWN_OBJECT },
        { "a path that is no id", "/org/a11y/atspi/accessible/1x", accessible, "GetRole", {},
            DBUS_ERROR_UNKNOWN_OBJECT },
        { "an id beyond 64 bits", "/org/a11y/atspi/accessible/99999999999999999999999", accessible,
            "GetRole", {}, DBUS_ERROR_UNKNOWN_OBJECT },
        { "the bus root", "/", DBUS_INTERFACE_INTROSPECTABLE, "Introspect", {},
            DBUS_ERROR_UNKNOWN_OBJECT },
        { "an unknown method", root, accessible, "Explode", {}, DBUS_ERROR_UNKNOWN_METHOD },
        { "an unknown interface", root, "org.example.Nothing", "GetRole", {},
            DBUS_ERROR_UNKNOWN_INTERFACE },
        { "the application has no extents", root, component, "GetExtents", intsThen({}, 0),
            DBUS_ERROR_UNKNOWN_INTERFACE },
        { "the window has no text", frame, text, "GetText", ints({ 0, -1 }),
            DBUS_ERROR_UNKNOWN_INTERFACE },
        { "a string for an index", frame, accessible, "GetChildAtIndex", strings({ "0" }),
            invalid },
        { "an index past the children", frame, accessible, "GetChildAtIndex", ints({ 2 }),
            invalid },
        { "a negative index", frame, accessible, "GetChildAtIndex", ints({ -1 }), invalid },
        { "no coordinate type", frame, component, "GetExtents", {}, invalid },
        { "an unknown coordinate type", frame, component, "GetExtents", intsThen({}, 3), invalid },
        { "an extra argument", label, text, "GetText", ints({ 0, 1, 2 }), invalid },
        { "an unknown text boundary", label, text, "GetTextAtOffset", intsThen({ 0 }, 99),
            invalid },
        { "an unknown property", root, properties, "Get", strings({ accessible, "Colour" }),
            DBUS_ERROR_UNKNOWN_PROPERTY },
        { "a property of an interface it lacks", frame, properties, "Get",
            strings({ text, "CharacterCount" }), invalid },
        { "setting the name", root, properties, "Set", setProperty(accessible, "Name", false),
            DBUS_ERROR_PROPERTY_READ_ONLY },
        { "a string for the id", root, properties, "Set",
            setProperty("org.a11y.atspi.Application", "Id", false), invalid },
    };
    // Every bad call runs before any good one, so the good rows also show that the program still
    // answers correctly after errors.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.what);
        auto reply = client.call(run.appName, c.path, c.interface, c.member, c.arguments);
        EXPECT_EQ(errorName(*reply), c.error);
    }

    // Good calls after the bad ones, read as clients read them.
    const auto stringOf = [](DBusMessage& reply) {
        const char* value = nullptr;
        DBusMessageIter iter;
        if (!dbus_message_iter_init(&reply, &iter)
            || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRING)
            return std::string("(not a string: ") + dbus_message_get_signature(&reply) + ")";
        dbus_message_iter_get_basic(&iter, &value);
        return std::string(value);
    };
    // Offsets into "i am version 2", 14 characters long: 2..4 is "am", 10..99 is clamped to "on
    // 2", and the line boundary at 7 is the whole text with 0 and 14. The word after 0 is "am "
    // with its space, which argumentsOf prints as "am  2 5". The point 640,392 is the label's
    // centre in window coordinates.
    const struct {
        const char* what;
        std::string path;
        const char* interface;
        const char* member;
        Write arguments;
        std::string expected;
    } good[] = {
        { "the role, with no interface named", frame, nullptr, "GetRole", {}, "23" },
        { "a text's middle", label, text, "GetText", ints({ 2, 4 }), "am" },
        { "past the end", label, text, "GetText", ints({ 10, 99 }), "on 2" },
        { "a Cyrillic character", heading, text, "GetCharacterAtOffset", ints({ 0 }), "1064" },
        { "a Cyrillic range", heading, text, "GetText", ints({ 5, 14 }), "хувилбар " },
        { "the word at an offset", label, text, "GetStringAtOffset", intsThen({ 3 }, 1), "am 2 4" },
        { "the character at an offset", label, text, "GetTextAtOffset", intsThen({ 5 }, 0),
            "v 5 6" },
        { "the word start after", label, text, "GetTextAfterOffset", intsThen({ 0 }, 1),
            "am  2 5" },
        { "the word start before", label, text, "GetTextBeforeOffset", intsThen({ 5 }, 1),
            "am  2 5" },
        { "the line", label, text, "GetTextAtOffset", intsThen({ 7 }, 5), "i am version 2 0 14" },
        { "the characters, counted", heading, properties, "Get",
            strings({ text, "CharacterCount" }), "22" },
        { "the window's parent", frame, properties, "Get", strings({ accessible, "Parent" }),
            run.appName + " " + root },
        { "the label's place", label, accessible, "GetIndexInParent", {}, "1" },
        { "the label at the body's centre", frame, component, "GetAccessibleAtPoint",
            intsThen({ 640, 392 }, 1), run.appName + " " + label },
        { "nothing at the top-left corner", frame, component, "GetAccessibleAtPoint",
            intsThen({ 0, 0 }, 1), "/org/a11y/atspi/null" },
        { "the label holds its centre", label, component, "Contains", intsThen({ 640, 392 }, 1),
            "true" },
        { "the id the registry gave", root, properties, "Set",
            setProperty("org.a11y.atspi.Application", "Id", true), "" },
        { "and the same id read back", root, properties, "Get",
            strings({ "org.a11y.atspi.Application", "Id" }), "7" },
        { "an empty cache", "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", "GetItems", {}, "" },
    };
    // An ASSERT stops at the first good call that errors and shows its first string, usually the
    // error's message.
    for (const auto& c : good) {
        SCOPED_TRACE(c.what);
        auto reply = client.call(run.appName, c.path, c.interface, c.member, c.arguments);
        ASSERT_EQ(errorName(*reply), "") << stringOf(*reply);
        EXPECT_EQ(argumentsOf(*reply), c.expected);
    }
    // The label's introspection must list the Text interface, a GetExtents method returning
    // (iiii), and CharacterCount as a read-only int.
    auto introspection
        = client.call(run.appName, label, DBUS_INTERFACE_INTROSPECTABLE, "Introspect");
    const std::string xml = stringOf(*introspection);
    for (const char* part : { "<interface name=\"org.a11y.atspi.Text\">",
             "<method name=\"GetExtents\">", "<arg direction=\"out\" type=\"(iiii)\"/>",
             "<property name=\"CharacterCount\" type=\"i\" access=\"read\"/>" })
        EXPECT_NE(xml.find(part), std::string::npos) << part << " is not in\n" << xml;

    // The window must still draw exactly the headless 1280x720 frame after all these calls.
    EXPECT_TRUE(run.display.windowShows(
        run.window, headlessFrame(1280, 720, 1.0).surface, "atspi-after-calls"));
    run.closeAndExpectQuietSuccess();
}

TEST(AtspiWindow, AnswersCallsAtTheEndsOfInt32WithTheWindowAwayFromTheScreenOrigin)
{
    AccessibleRun run;
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.enableAccessibility());
    BusClient& client = *run.accessibility;
    const auto windowPaths = childPaths(client, run.appName, "/org/a11y/atspi/accessible/root");
    ASSERT_EQ(windowPaths.size(), 1u);
    const std::string frame = windowPaths[0];
    const auto texts = childPaths(client, run.appName, frame);
    ASSERT_EQ(texts.size(), 2u);
    const std::string& label = texts[1];

    // Like intsThen, but with an optional trailing uint32 for the calls that take no coordinate
    // type or boundary.
    const auto call = [](std::vector<std::int32_t> values, std::optional<std::uint32_t> last) {
        return [values, last](MessageWriter& out) {
            for (const auto value : values)
                out.int32(value);
            if (last)
                out.uint32(*last);
        };
    };
    constexpr std::int32_t most = INT_MAX;
    constexpr std::int32_t least = INT_MIN;
    // The coordinate types as these rows pass them; each row expects the same answer wherever the
    // window is.
    constexpr std::uint32_t screen = 0;
    constexpr std::uint32_t window = 1;
    constexpr std::uint32_t parent = 2;
    const char* component = "org.a11y.atspi.Component";
    const char* text = "org.a11y.atspi.Text";
    const std::string none = "/org/a11y/atspi/null";
    // GetText from INT_MIN to INT_MAX is clamped to all 14 characters, and offsets past either end
    // give empty text at 0..0 or 14..14. Points at the ends of int32 lie outside every node once
    // the window's offset is applied in either direction, so those rows expect null, false or -1,
    // never a wrapped hit.
    const struct {
        const char* what;
        std::string path;
        const char* interface;
        const char* member;
        std::function<void(MessageWriter&)> arguments;
        std::string expected;
    } cases[] = {
        { "the character after the last offset", label, text, "GetTextAfterOffset",
            call({ most }, 0), "14 14" },
        { "the word after the last offset", label, text, "GetTextAfterOffset", call({ most }, 1),
            "14 14" },
        { "the character after the first offset", label, text, "GetTextAfterOffset",
            call({ least }, 0), "i 0 1" },
        { "the character before the first offset", label, text, "GetTextBeforeOffset",
            call({ least }, 0), "0 0" },
        { "the character before the last offset", label, text, "GetTextBeforeOffset",
            call({ most }, 0), "2 13 14" },
        { "the word at the first offset", label, text, "GetTextAtOffset", call({ least }, 1),
            "0 0" },
        { "the line at the last offset", label, text, "GetTextAtOffset", call({ most }, 5),
            "14 14" },
        { "the word at the last offset", label, text, "GetStringAtOffset", call({ most }, 1),
            "14 14" },
        { "the text from the first to the last offset", label, text, "GetText",
            call({ least, most }, std::nullopt), "i am version 2" },
        { "the text from the last offset to the end", label, text, "GetText",
            call({ most, -1 }, std::nullopt), "" },
        { "the text from the last offset to the first", label, text, "GetText",
            call({ most, least }, std::nullopt), "" },
        { "the character at the last offset", label, text, "GetCharacterAtOffset",
            call({ most }, std::nullopt), "0" },
        { "the character at the first offset", label, text, "GetCharacterAtOffset",
            call({ least }, std::nullopt), "0" },
        { "a character's extents at the last offset", label, text, "GetCharacterExtents",
            call({ most }, screen), "0 0 0 0" },
        { "a character's extents at the first offset", label, text, "GetCharacterExtents",
            call({ least }, parent), "0 0 0 0" },
        { "the extents of every offset", label, text, "GetRangeExtents",
            call({ least, most }, window), "594 382 92 20" },
        { "no extents for a reversed range", label, text, "GetRangeExtents",
            call({ most, least }, screen), "0 0 0 0" },
        { "the offset at the screen's far corner", label, text, "GetOffsetAtPoint",
            call({ most, most }, screen), "-1" },
        { "the offset at the screen's near corner", label, text, "GetOffsetAtPoint",
            call({ least, least }, screen), "-1" },
        { "what is at the screen's near corner", frame, component, "GetAccessibleAtPoint",
            call({ least, least }, screen), none },
        { "what is at the screen's far corner", frame, component, "GetAccessibleAtPoint",
            call({ most, most }, screen), none },
        { "what is at opposite corners", frame, component, "GetAccessibleAtPoint",
            call({ least, most }, screen), none },
        { "what is at the parent's far corner", label, component, "GetAccessibleAtPoint",
            call({ most, most }, parent), none },
        { "whether the frame holds the screen's near corner", frame, component, "Contains",
            call({ least, least }, screen), "false" },
        { "whether the label holds the screen's far corner", label, component, "Contains",
            call({ most, most }, screen), "false" },
        { "whether the label holds its parent's far corner", label, component, "Contains",
            call({ most, least }, parent), "false" },
    };
    // To the right of and below the origin, then to its left and above: screen coordinates
    // are window coordinates plus or minus the window's position.
    for (const auto& [x, y] :
        { std::pair { windowX, windowY }, std::pair { -windowX, -windowY } }) {
        // The window is first at 30,20, then at -30,-20, so the offset between screen and window
        // coordinates is added with both signs.
        SCOPED_TRACE("the window at " + std::to_string(x) + "," + std::to_string(y));
        XMoveWindow(run.display.get(), run.window, x, y);
        // The sync makes the move reach the server before the calls are made.
        run.display.sync();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            auto reply = client.call(run.appName, c.path, c.interface, c.member, c.arguments);
            // An error ends the test and shows what the reply carried.
            ASSERT_EQ(errorName(*reply), "") << argumentsOf(*reply);
            EXPECT_EQ(argumentsOf(*reply), c.expected);
        }
    }
    run.closeAndExpectQuietSuccess();
}

TEST(AtspiWindow, KeepsItsMemoryWhenACallerNeverReadsItsReplies)
{
    // Introspection is the largest answer there is: a few kilobytes for a few bytes asked.
    constexpr int calls = 20000;
    AccessibleRun run;
    // Without the sanitizer's quarantine, freed memory would stay resident and be counted as kept.
    ASSERT_TRUE(run.start(forMeasuringMemory()));
    ASSERT_TRUE(run.enableAccessibility());
    const auto windowPaths
        = childPaths(*run.accessibility, run.appName, "/org/a11y/atspi/accessible/root");
    ASSERT_EQ(windowPaths.size(), 1u);
    const auto texts = childPaths(*run.accessibility, run.appName, windowPaths[0]);
    ASSERT_EQ(texts.size(), 2u);
    // A round trip first, so the program has finished registering before the baseline is read.
    ASSERT_TRUE(ping(*run.accessibility, run.appName));
    // Resident memory now and at its peak, in KiB, read from the program's /proc status.
    const auto before = residentMemory(run.app->pid());
    ASSERT_GT(before.current, 0) << "no VmRSS in /proc/" << run.app->pid() << "/status";

    // A second connection to the accessibility bus over a raw socket, so nothing ever reads the
    // replies to its calls.
    DeafClient deaf(accessibilityBusAddress(run.session));
    // 20000 Introspect calls to the label, sent as fast as the socket takes them.
    for (int i = 0; i < calls; ++i)
        deaf.send(makeCall(
            run.appName.c_str(), texts[1].c_str(), DBUS_INTERFACE_INTROSPECTABLE, "Introspect"));
    // Waits up to 60 s for the bus to take every byte from the socket.
    ASSERT_TRUE(deaf.waitUntilRead(60s)) << "the bus stopped reading the calls";
    // The bus has passed every call on: a round trip after them comes back once the program
    // has read them all, however long they take (the limit only catches a hang).
    auto round = makeCall(run.appName.c_str(), "/", DBUS_INTERFACE_PEER, "Ping");
    DBusError error;
    dbus_error_init(&error);
    Message pong(dbus_connection_send_with_reply_and_block(
        run.accessibility->get(), round.get(), 90000, &error));
    // The message is copied before dbus_error_free releases it.
    const std::string failure = error.message != nullptr ? error.message : "";
    dbus_error_free(&error);
    ASSERT_TRUE(pong) << "the program no longer answers: " << failure;
    const auto after = residentMemory(run.app->pid());
    std::printf("resident memory: %ld KiB before, %ld KiB after, %ld KiB at most (%ld before)\n",
        before.current, after.current, after.peak, before.peak);
    // The answers take some 25 MiB when nothing holds the calls back, and keep as much after.
    EXPECT_LT(after.peak - before.peak, 8 * 1024) << "KiB more at the peak";
    EXPECT_LT(after.current - before.current, 4 * 1024) << "KiB more kept";
    // The program must still draw the 1280x720 frame after the flood.
    EXPECT_TRUE(run.display.windowShows(
        run.window, headlessFrame(1280, 720, 1.0).surface, "atspi-deaf-caller"));
    run.closeAndExpectQuietSuccess();
}

TEST(AtspiWindow, ExtentsFollowResizesAndScaleChanges)
{
    AccessibleRun run;
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.enableAccessibility());
    const auto windows
        = childPaths(*run.accessibility, run.appName, "/org/a11y/atspi/accessible/root");
    ASSERT_EQ(windows.size(), 1u);
    const auto texts = childPaths(*run.accessibility, run.appName, windows[0]);
    ASSERT_EQ(texts.size(), 2u);
    const struct {
        int width;
        int height;
        std::optional<std::string> resources;
        double scale;
    } cases[] = {
        { 800, 600, std::nullopt, 1.0 },
        { 800, 600, "Xft.dpi: 144\n", 1.5 },
        { 1001, 333, "Xft.dpi: 192\n", 2.0 },
        { 1280, 720, std::nullopt, 1.0 },
    };
    for (const auto& c : cases) {
        const std::string name = "extents-" + std::to_string(c.width) + "x"
            + std::to_string(c.height) + "@" + std::to_string(c.scale);
        SCOPED_TRACE(name);
        // New resources come first and then the resize, and extents are read only after the window
        // shows the headless frame at that size and scale.
        run.display.setResources(c.resources);
        run.display.resize(run.window, c.width, c.height);
        ASSERT_TRUE(run.display.windowShows(
            run.window, headlessFrame(c.width, c.height, c.scale).surface, name));
        // Asks for extents with coordinate type 1. A reply of any other shape returns all zeros,
        // which fails the checks below.
        const auto extents = [&](const std::string& path) {
            auto reply = run.accessibility->call(run.appName, path, "org.a11y.atspi.Component",
                "GetExtents", [](MessageWriter& out) { out.uint32(1); });
            std::array<std::int32_t, 4> box {};
            DBusMessageIter iter;
            DBusMessageIter values;
            if (!dbus_message_has_signature(reply.get(), "(iiii)"))
                return box;
            dbus_message_iter_init(reply.get(), &iter);
            dbus_message_iter_recurse(&iter, &values);
            for (auto& value : box) {
                dbus_message_iter_get_basic(&values, &value);
                dbus_message_iter_next(&values);
            }
            return box;
        };
        // The frame covers the whole window in device pixels; at 1001x333 that is 0 0 1001 333.
        EXPECT_EQ(extents(windows[0]), (std::array<std::int32_t, 4> { 0, 0, c.width, c.height }));
        // The version line stays at the body's centre, below a top bar 64 logical pixels tall.
        const auto label = extents(texts[1]);
        // At 1001x333 and scale 2 the bar is 128, so the label's centre must be within a pixel of
        // 500.5 and 128 + 205 / 2 = 230.5.
        const double bar = topBarHeight * c.scale;
        EXPECT_NEAR(label[0] + label[2] / 2.0, c.width / 2.0, 1.0);
        EXPECT_NEAR(label[1] + label[3] / 2.0, bar + (c.height - bar) / 2.0, 1.0);
        // The label's height is 20 logical pixels scaled, within a pixel: 30 at 1.5 and 40 at 2.
        EXPECT_NEAR(label[3], 20 * c.scale, 1.0);
    }
    run.closeAndExpectQuietSuccess();
}

TEST(AtspiWindow, IsRegisteredOnlyWhileTheStatusSaysAccessibilityIsOn)
{
    AccessibleRun run;
    // The launcher runs, but accessibility is off: the program stays off the registry.
    run.accessibility.emplace(accessibilityBusAddress(run.session));
    ASSERT_TRUE(run.start());
    // Polls the session bus every 10 ms, up to settleTimeout, for the connection that belongs to
    // the program's pid.
    const auto connection = [&] {
        std::optional<std::string> name;
        waitUntil([&] { return (name = connectionOf(run.session, run.app->pid())).has_value(); },
            settleTimeout, 10ms);
        return name;
    }();
    ASSERT_TRUE(connection) << "the program did not connect to the session bus";
    ASSERT_TRUE(ping(run.session, *connection));
    // With no wait, the registry must not list the program while accessibility is off.
    EXPECT_EQ(waitForApplication(*run.accessibility, run.app->pid(), false, 0s), "");

    // The rows expect registration exactly while IsEnabled or ScreenReaderEnabled is on. Turning
    // ScreenReaderEnabled off while IsEnabled is on keeps the program registered, and turning
    // IsEnabled off afterwards drops it.
    const struct {
        const char* flag;
        bool value;
        bool registered;
    } steps[] = {
        { "IsEnabled", true, true },
        { "IsEnabled", false, false },
        { "ScreenReaderEnabled", true, true },
        { "IsEnabled", true, true },
        { "ScreenReaderEnabled", false, true },
        { "IsEnabled", false, false },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.flag) + (step.value ? " on" : " off"));
        setAccessibilityStatus(run.session, step.flag, step.value);
        // The status's signal reaches the program before a round trip to it returns.
        ASSERT_TRUE(ping(run.session, *connection));
        // Waits until the registry's listing of the pid matches the row.
        EXPECT_TRUE(waitForApplication(*run.accessibility, run.app->pid(), step.registered));
    }
    run.closeAndExpectQuietSuccess();
}

TEST(AtspiWindow, FindsTheAccessibilityBusOnTheRootWindowWithoutASessionBus)
{
    AccessibleRun run;
    // The status is set and the accessibility bus connected before the root window is searched for
    // the bus's address.
    setAccessibilityStatus(run.session, "IsEnabled", true);
    run.accessibility.emplace(accessibilityBusAddress(run.session));
    // The launcher announces its bus on the display it was given.
    std::optional<std::string> announced;
    // Polls every 10 ms, up to settleTimeout, for AT_SPI_BUS on the root window; without it the
    // test is skipped rather than failed.
    waitUntil(
        [&] {
            return (announced = run.display.textProperty(run.display.root(), "AT_SPI_BUS"))
                .has_value();
        },
        settleTimeout, 10ms);
    if (!announced)
        GTEST_SKIP() << "this at-spi-bus-launcher puts no AT_SPI_BUS on the root window";
    // nullopt removes DBUS_SESSION_BUS_ADDRESS from the program's environment.
    ASSERT_TRUE(run.start({ { "DBUS_SESSION_BUS_ADDRESS", std::nullopt } }));
    EXPECT_TRUE(waitForApplication(*run.accessibility, run.app->pid()));
    run.closeAndExpectQuietSuccess();
}

TEST(AtspiWindow, GoesOnQuietlyWhenTheBusesGoAway)
{
    AccessibleRun run;
    ASSERT_TRUE(run.start());
    ASSERT_TRUE(run.enableAccessibility());
    // The daemon, the accessibility bus and the registry, all at once.
    run.accessibility.reset();
    run.bus.kill();
    // The window must still show the right frame after it is covered and uncovered with the buses
    // gone.
    coverAndUncover(run.display, run.window);
    EXPECT_TRUE(run.display.windowShows(
        run.window, headlessFrame(1280, 720, 1.0).surface, "atspi-bus-gone"));
    // Focus changes would be announced: there is nobody to tell.
    run.focus(run.window);
    run.focus(None);
    // A resize after the buses are gone must still give the 800x600 frame and a quiet exit.
    run.display.resize(run.window, 800, 600);
    EXPECT_TRUE(run.display.windowShows(
        run.window, headlessFrame(800, 600, 1.0).surface, "atspi-bus-gone-800x600"));
    run.closeAndExpectQuietSuccess();
}

} // namespace
} // namespace host::test
