// Desktop bus tests' helpers: helper programs in process groups, a private session bus, and a
// blocking client.
#include "tests/host/linux/desktop_test_support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace host::test {
namespace {

/// The string arguments of a reply (an `as` array, or strings in a row).
std::vector<std::string> stringsIn(DBusMessage& reply)
{
    // Returns an empty list when the reply has no arguments; otherwise it steps into the first
    // argument and collects strings until the first item that is not one.
    std::vector<std::string> strings;
    DBusMessageIter iter;
    if (!dbus_message_iter_init(&reply, &iter))
        return strings;
    DBusMessageIter items;
    dbus_message_iter_recurse(&iter, &items);
    while (dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRING) {
        const char* text = nullptr;
        dbus_message_iter_get_basic(&items, &text);
        strings.emplace_back(text);
        dbus_message_iter_next(&items);
    }
    return strings;
}

// Asks the bus driver which process owns connection `name`: nullopt when the driver answers with
// an error or the reply is not a single uint32.
std::optional<pid_t> processOf(BusClient& bus, const std::string& name)
{
    auto reply = bus.call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS,
        "GetConnectionUnixProcessID", [&](MessageWriter& out) { out.string(name); });
    dbus_uint32_t pid = 0;
    if (!errorName(*reply).empty()
        || !dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_UINT32, &pid, DBUS_TYPE_INVALID))
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

} // namespace

PrivateSessionBus::PrivateSessionBus(const std::string& display)
{
    // A fresh folder serves as XDG_RUNTIME_DIR and holds the listening socket, the configuration
    // and the services folder, which must exist before the daemon reads it as a servicedir.
    m_runtimeDir = ui::test::temporaryFolder("desktop-bus");
    std::filesystem::create_directory(services());
    const std::string config = m_runtimeDir + "/session.conf";
    // The configuration makes the daemon listen in the runtime folder, and its policy lets any
    // connection send to any destination, eavesdrop and own any name.
    std::ofstream(config)
        << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=)"
        << m_runtimeDir << R"(</listen>
  <auth>EXTERNAL</auth>
  <servicedir>)"
        << services() << R"(</servicedir>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    // With --print-address the daemon writes its address and a newline to standard output.
    // Services it activates inherit DISPLAY, the memory GSettings backend and this runtime folder,
    // and the inherited DBUS_SESSION_BUS_ADDRESS is given no value.
    m_daemon.emplace(std::vector<std::string> { "dbus-daemon", "--config-file=" + config,
                         "--nofork", "--nopidfile", "--nosyslog", "--print-address" },
        EnvironmentChanges { { "DISPLAY", display }, { "XDG_RUNTIME_DIR", m_runtimeDir },
            { "GSETTINGS_BACKEND", "memory" }, { "DBUS_SESSION_BUS_ADDRESS", std::nullopt } });
    // The newline marks the whole address as printed; when it never comes, the daemon's standard
    // error goes into the exception.
    if (!m_daemon->waitForOutput("\n")) {
        throw std::runtime_error("dbus-daemon printed no address (install the dbus package): "
            + m_daemon->standardError());
    }
    const std::string output = m_daemon->standardOutput();
    // Only the first line is kept, without its newline, so later output from the daemon never
    // reaches m_address.
    m_address = output.substr(0, output.find('\n'));
}

PrivateSessionBus::~PrivateSessionBus()
{
    // The daemon is destroyed before its runtime folder, which holds its socket, is removed.
    m_daemon.reset();
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(m_runtimeDir, ignored);
}

EnvironmentChanges PrivateSessionBus::environment(EnvironmentChanges more) const
{
    // The bus's two variables are appended after whatever `more` already holds.
    more.emplace_back("DBUS_SESSION_BUS_ADDRESS", m_address);
    more.emplace_back("XDG_RUNTIME_DIR", m_runtimeDir);
    return more;
}

void PrivateSessionBus::kill()
{
    // Does nothing when there is no daemon.
    if (m_daemon)
        m_daemon->killGroup();
}

BusClient::BusClient(const std::string& address)
{
    DBusError error;
    dbus_error_init(&error);
    // A private connection is owned by this object alone, so it must be closed here as well as
    // unreferenced.
    m_connection = dbus_connection_open_private(address.c_str(), &error);
    // dbus_bus_register sends Hello and gets the unique name; without it the daemon would accept
    // no calls on the connection.
    if (m_connection == nullptr || !dbus_bus_register(m_connection, &error)) {
        const std::string message = error.message != nullptr ? error.message : "no reason given";
        dbus_error_free(&error);
        // When registration fails the connection exists; a private connection is closed before its
        // last reference is dropped.
        if (m_connection != nullptr) {
            dbus_connection_close(m_connection);
            dbus_connection_unref(m_connection);
        }
        throw std::runtime_error(
            "the test cannot connect to the bus at " + address + ": " + message);
    }
    // With this, a lost bus (after kill(), for example) turns into failed calls instead of ending
    // the test process.
    dbus_connection_set_exit_on_disconnect(m_connection, FALSE);
}

BusClient::~BusClient()
{
    dbus_connection_close(m_connection);
    dbus_connection_unref(m_connection);
}

Message BusClient::call(Message message)
{
    DBusError error;
    dbus_error_init(&error);
    // Blocks for up to 10000 ms; the result is null on an error reply, a timeout or a lost
    // connection.
    Message reply(
        dbus_connection_send_with_reply_and_block(m_connection, message.get(), 10000, &error));
    if (reply)
        return reply;
    // libdbus hands an error reply over as a DBusError: made into a message again.
    Message failure(dbus_message_new_error(message.get(),
        error.name != nullptr ? error.name : DBUS_ERROR_FAILED,
        error.message != nullptr ? error.message : ""));
    dbus_error_free(&error);
    return failure;
}

Message BusClient::call(const std::string& destination, const std::string& path,
    const char* interface, const char* member, const std::function<void(MessageWriter&)>& arguments)
{
    auto message = makeCall(destination.c_str(), path.c_str(), interface, member, true);
    // An empty std::function means a call without arguments.
    if (arguments) {
        MessageWriter out(*message);
        arguments(out);
    }
    return call(std::move(message));
}

StuckListener::StuckListener()
{
    m_folder = ui::test::temporaryFolder("stuck-bus");
    m_path = m_folder + "/socket";
    sockaddr_un name {};
    name.sun_family = AF_UNIX;
    // snprintf never writes past sun_path, whatever the length of m_path.
    std::snprintf(name.sun_path, sizeof name.sun_path, "%s", m_path.c_str());
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A backlog of 0 still queues one connection on Linux; each filler takes a place until the
    // next connect() would have to wait.
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&name), sizeof name) != 0
        || listen(m_listener, 0) != 0)
        throw std::runtime_error("cannot listen on " + m_path + ": errno " + std::to_string(errno));
    // Each non-blocking connect that succeeds holds a place in the backlog; the first EAGAIN means
    // it is full. With one place, as the comment above says, one filler connects and the second
    // attempt gets EAGAIN.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const int filler = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (filler < 0)
            throw std::runtime_error("socket failed: errno " + std::to_string(errno));
        if (connect(filler, reinterpret_cast<sockaddr*>(&name), sizeof name) == 0) {
            m_fillers.push_back(filler);
            continue;
        }
        const int code = errno;
        close(filler);
        // A full backlog is the goal: a blocking connect() from the code under test will now wait.
        if (code == EAGAIN)
            return;
        throw std::runtime_error(
            "filling the backlog of " + m_path + " failed: errno " + std::to_string(code));
    }
    // All 64 attempts connected, so the backlog never filled.
    throw std::runtime_error("the backlog of " + m_path + " never filled up");
}

std::optional<std::string> StuckListener::releaseAndRead(Clock::duration timeout)
{
    // One deadline bounds every wait below, so the whole release and read takes at most `timeout`.
    const auto deadline = Clock::now() + timeout;
    const auto waitFor = [&deadline](int fd) {
        pollfd entry { fd, POLLIN, 0 };
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // Rounding up means 0.4 ms left waits 1 ms rather than 0. A deadline already past gives 0,
        // so poll only checks once.
        return poll(&entry, 1, static_cast<int>(std::max<long long>(left, 0))) > 0;
    };
    // The fillers' connections are the first in the backlog.
    for (const int filler : m_fillers) {
        // Accepting and closing a filler's connection frees its place, letting the waiting
        // connect() complete.
        const int accepted = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0)
            close(accepted);
        close(filler);
    }
    m_fillers.clear();
    // The connection that was waiting is the next in the backlog once the fillers are gone.
    if (!waitFor(m_listener))
        return std::nullopt;
    const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return std::nullopt;
    std::string received;
    char buffer[256];
    ssize_t count = 0;
    // The loop ends on a timeout, on end of file (a read of 0) or on a read error.
    while (waitFor(connection) && (count = read(connection, buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<std::size_t>(count));
    close(connection);
    // A last read of 0 means the other end closed; anything else means the loop stopped on a
    // timeout or an error.
    if (count != 0)
        return std::nullopt;
    return received;
}

StuckListener::~StuckListener()
{
    // Fillers still open here were never released.
    for (const int filler : m_fillers)
        close(filler);
    if (m_listener >= 0)
        close(m_listener);
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

TcpListener::TcpListener()
    : m_nonceFile(temporaryPath("tcp-bus-nonce"))
{
    // Leaving the port 0 lets the kernel pick a free one; getsockname then reads it back.
    m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in name {};
    name.sin_family = AF_INET;
    name.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof name;
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&name), sizeof name) != 0
        || listen(m_listener, 16) != 0
        || getsockname(m_listener, reinterpret_cast<sockaddr*>(&name), &length) != 0)
        throw std::runtime_error(
            "cannot listen on a TCP port of 127.0.0.1: errno " + std::to_string(errno));
    m_port = ntohs(name.sin_port);
    // The nonce file gets 16 bytes of content, so a nonce-tcp client finds something to read.
    std::ofstream(m_nonceFile) << "0123456789abcdef";
}

TcpListener::~TcpListener()
{
    if (m_listener >= 0)
        close(m_listener);
    std::remove(m_nonceFile.c_str());
}

std::string TcpListener::address() const
{
    return "tcp:host=127.0.0.1,port=" + std::to_string(m_port);
}

std::string TcpListener::nonceAddress() const
{
    return "nonce-tcp:host=127.0.0.1,port=" + std::to_string(m_port) + ",noncefile=" + m_nonceFile;
}

bool TcpListener::hasConnection(Clock::duration timeout)
{
    // A connection the kernel has completed waits in the backlog: the socket reads as ready.
    pollfd entry { m_listener, POLLIN, 0 };
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
    // The listener never accepts, so once a connection is queued poll keeps reporting it;
    // duration_cast truncates, so 1.5 ms waits 1 ms.
    return poll(&entry, 1, static_cast<int>(milliseconds.count())) > 0;
}

ResidentMemory residentMemory(pid_t pid)
{
    ResidentMemory memory;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 tests for the prefix. atol skips the blanks after the 6-character
        // key and stops at " kB": "VmRSS:   1234 kB" gives 1234. An unreadable file leaves both
        // fields at -1.
        if (line.rfind("VmRSS:", 0) == 0)
            memory.current = std::atol(line.c_str() + 6);
        else if (line.rfind("VmHWM:", 0) == 0)
            memory.peak = std::atol(line.c_str() + 6);
    }
    return memory;
}

std::string errorName(DBusMessage& reply)
{
    // Any message type other than an error gives "", so method returns and signals read as
    // success; an error without a name gives "?".
    if (dbus_message_get_type(&reply) != DBUS_MESSAGE_TYPE_ERROR)
        return "";
    const char* name = dbus_message_get_error_name(&reply);
    return name != nullptr ? name : "?";
}

void setAccessibilityStatus(BusClient& session, const char* flag, bool value)
{
    // Properties.Set takes the interface, the property and a variant whose signature "b" holds the
    // boolean.
    auto reply = session.call(
        "org.a11y.Bus", "/org/a11y/bus", DBUS_INTERFACE_PROPERTIES, "Set", [&](MessageWriter& out) {
            out.string("org.a11y.Status");
            out.string(flag);
            auto variant = out.open(DBUS_TYPE_VARIANT, "b");
            variant.boolean(value);
            out.close(variant);
        });
    if (!errorName(*reply).empty())
        throw std::runtime_error(std::string("setting org.a11y.Status.") + flag
            + " failed (is at-spi2-core installed?): " + errorName(*reply));
}

std::string accessibilityBusAddress(BusClient& session)
{
    auto reply = session.call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    const char* address = nullptr;
    if (!errorName(*reply).empty()
        || !dbus_message_get_args(
            reply.get(), nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID))
        throw std::runtime_error(
            "org.a11y.Bus.GetAddress failed (is at-spi2-core installed?): " + errorName(*reply));
    // The string belongs to the reply, so it is copied into the result before the reply is freed.
    return address;
}

std::optional<std::string> connectionOf(BusClient& bus, pid_t pid)
{
    const auto names = connectionsOf(bus, pid);
    if (names.empty())
        return std::nullopt;
    // The first match in the order ListNames gave.
    return names.front();
}

std::vector<std::string> connectionsOf(BusClient& bus, pid_t pid)
{
    auto reply = bus.call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "ListNames");
    std::vector<std::string> names;
    for (const auto& name : stringsIn(*reply)) {
        // Only unique names (those beginning with ':') are looked up, with one
        // GetConnectionUnixProcessID call each; well-known names are skipped.
        if (name.rfind(':', 0) == 0 && processOf(bus, name) == pid)
            names.push_back(name);
    }
    return names;
}

std::optional<std::string> waitForApplication(
    BusClient& accessibility, pid_t pid, bool present, Clock::duration timeout)
{
    std::optional<std::string> result;
    // The check runs through waitUntil with a 20 ms step; result stays nullopt unless the check
    // set it.
    waitUntil(
        [&] {
            auto reply = accessibility.call("org.a11y.atspi.Registry",
                "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible", "GetChildren");
            std::optional<std::string> found;
            DBusMessageIter iter;
            DBusMessageIter items;
            // An error reply or a reply of another shape fails this test and leaves `found` empty,
            // which counts as absent.
            if (dbus_message_has_signature(reply.get(), "a(so)")) {
                dbus_message_iter_init(reply.get(), &iter);
                dbus_message_iter_recurse(&iter, &items);
                for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT;
                     dbus_message_iter_next(&items)) {
                    DBusMessageIter item;
                    dbus_message_iter_recurse(&items, &item);
                    const char* name = nullptr;
                    dbus_message_iter_get_basic(&item, &name);
                    // The first field of each (so) struct is the child's bus name. Empty names are
                    // skipped, and when several children match, the last one wins.
                    if (*name != '\0' && processOf(accessibility, name) == pid)
                        found = name;
                }
            }
            // Present mode waits for a match; absent mode waits for none and marks success with
            // "".
            if (present && found)
                result = found;
            else if (!present && !found)
                result = "";
            return result.has_value();
        },
        timeout, 20ms);
    return result;
}

bool hasOwner(BusClient& bus, const std::string& name)
{
    auto reply = bus.call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner",
        [&](MessageWriter& out) { out.string(name); });
    dbus_bool_t owned = FALSE;
    // `owned` stays FALSE when the call fails or the reply has another shape, so those cases read
    // as not owned.
    return errorName(*reply).empty()
        && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID)
        && owned;
}

bool ping(BusClient& bus, const std::string& name)
{
    auto reply = bus.call(name, "/", DBUS_INTERFACE_PEER, "Ping");
    // True only for a method return; an unknown name, a timeout or a lost connection all give
    // false.
    return errorName(*reply).empty();
}

} // namespace host::test
