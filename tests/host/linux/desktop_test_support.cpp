// Desktop bus tests' helpers: helper programs in process groups, a private session bus, and a
// blocking client.
#include "tests/host/linux/desktop_test_support.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace host::test {
namespace {

/// The string arguments of a reply (an `as` array, or strings in a row).
std::vector<std::string> stringsIn(DBusMessage& reply)
{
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

ChildProcess::ChildProcess(std::vector<std::string> arguments, const EnvironmentChanges& changes)
    : m_outputPath(temporaryPath("desktop-test-stdout"))
    , m_errorPath(temporaryPath("desktop-test-stderr"))
{
    // What the group's members orphan comes to the test process, which reaps it.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe2 failed: errno " + std::to_string(errno));
    auto environment = environmentWith(changes);
    auto envp = pointersTo(environment);
    auto argv = pointersTo(arguments);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, m_outputPath.c_str(), O_WRONLY | O_TRUNC, 0);
    posix_spawn_file_actions_addopen(&actions, 2, m_errorPath.c_str(), O_WRONLY | O_TRUNC, 0);
    const int spawned
        = posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(input[0]);
    m_input = input[1];
    if (spawned != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + arguments.front() + " (errno "
            + std::to_string(spawned) + "): is its package installed?");
    }
}

ChildProcess::~ChildProcess()
{
    endGroup(2s);
    if (m_input >= 0)
        close(m_input);
    std::remove(m_outputPath.c_str());
    std::remove(m_errorPath.c_str());
}

void ChildProcess::endGroup(Clock::duration grace)
{
    if (m_pid <= 0)
        return;
    const auto reapGroup = [this] {
        int status = 0;
        pid_t reaped = 0;
        while ((reaped = waitpid(-m_pid, &status, WNOHANG)) > 0) {
            if (reaped == m_pid)
                m_status = decodeStatus(status);
        }
        return ::kill(-m_pid, 0) != 0 && errno == ESRCH;
    };
    for (const int signal : { SIGTERM, SIGKILL }) {
        ::kill(-m_pid, signal);
        const auto deadline = Clock::now() + (signal == SIGTERM ? grace : 5s);
        while (!reapGroup() && Clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        if (reapGroup())
            break;
    }
    m_pid = -1;
}

void ChildProcess::killGroup() { endGroup(0s); }

std::optional<int> ChildProcess::waitForExit(Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (!m_status && m_pid > 0) {
        int status = 0;
        const pid_t result = waitpid(m_pid, &status, WNOHANG);
        if (result == m_pid) {
            m_status = decodeStatus(status);
            break;
        }
        if (result < 0 || Clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(2ms);
    }
    return m_status;
}

std::string ChildProcess::standardOutput() const { return readFile(m_outputPath); }

std::string ChildProcess::standardError() const { return readFile(m_errorPath); }

bool ChildProcess::waitForOutput(const std::string& text, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (standardOutput().find(text) != std::string::npos)
            return true;
        if (waitForExit(0s))
            break;
        std::this_thread::sleep_for(5ms);
    }
    return standardOutput().find(text) != std::string::npos;
}

void ChildProcess::writeLine(const std::string& line)
{
    const std::string text = line + "\n";
    if (write(m_input, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error(
            "cannot write to the helper's standard input: errno " + std::to_string(errno));
}

PrivateSessionBus::PrivateSessionBus(const std::string& display)
{
    std::string pattern = "/tmp/desktop-bus-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed: errno " + std::to_string(errno));
    m_runtimeDir = pattern;
    std::filesystem::create_directory(services());
    const std::string config = m_runtimeDir + "/session.conf";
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
    m_daemon.emplace(std::vector<std::string> { "dbus-daemon", "--config-file=" + config,
                         "--nofork", "--nopidfile", "--nosyslog", "--print-address" },
        EnvironmentChanges { { "DISPLAY", display }, { "XDG_RUNTIME_DIR", m_runtimeDir },
            { "GSETTINGS_BACKEND", "memory" }, { "DBUS_SESSION_BUS_ADDRESS", std::nullopt } });
    if (!m_daemon->waitForOutput("\n")) {
        throw std::runtime_error("dbus-daemon printed no address (install the dbus package): "
            + m_daemon->standardError());
    }
    const std::string output = m_daemon->standardOutput();
    m_address = output.substr(0, output.find('\n'));
}

PrivateSessionBus::~PrivateSessionBus()
{
    m_daemon.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_runtimeDir, ignored);
}

EnvironmentChanges PrivateSessionBus::environment(EnvironmentChanges more) const
{
    more.emplace_back("DBUS_SESSION_BUS_ADDRESS", m_address);
    more.emplace_back("XDG_RUNTIME_DIR", m_runtimeDir);
    return more;
}

void PrivateSessionBus::kill()
{
    if (m_daemon)
        m_daemon->killGroup();
}

BusClient::BusClient(const std::string& address)
{
    DBusError error;
    dbus_error_init(&error);
    m_connection = dbus_connection_open_private(address.c_str(), &error);
    if (m_connection == nullptr || !dbus_bus_register(m_connection, &error)) {
        const std::string message = error.message != nullptr ? error.message : "no reason given";
        dbus_error_free(&error);
        if (m_connection != nullptr) {
            dbus_connection_close(m_connection);
            dbus_connection_unref(m_connection);
        }
        throw std::runtime_error(
            "the test cannot connect to the bus at " + address + ": " + message);
    }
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
    if (arguments) {
        MessageWriter out(*message);
        arguments(out);
    }
    return call(std::move(message));
}

StuckListener::StuckListener()
{
    std::string pattern = "/tmp/stuck-bus-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed: errno " + std::to_string(errno));
    m_folder = pattern;
    m_path = m_folder + "/socket";
    sockaddr_un name {};
    name.sun_family = AF_UNIX;
    std::snprintf(name.sun_path, sizeof name.sun_path, "%s", m_path.c_str());
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A backlog of 0 still queues one connection on Linux; each filler takes a place until the
    // next connect() would have to wait.
    if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&name), sizeof name) != 0
        || listen(m_listener, 0) != 0)
        throw std::runtime_error("cannot listen on " + m_path + ": errno " + std::to_string(errno));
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
        if (code == EAGAIN)
            return;
        throw std::runtime_error(
            "filling the backlog of " + m_path + " failed: errno " + std::to_string(code));
    }
    throw std::runtime_error("the backlog of " + m_path + " never filled up");
}

std::optional<std::string> StuckListener::releaseAndRead(Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    const auto waitFor = [&deadline](int fd) {
        pollfd entry { fd, POLLIN, 0 };
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return poll(&entry, 1, static_cast<int>(std::max<long long>(left, 0))) > 0;
    };
    // The fillers' connections are the first in the backlog.
    for (const int filler : m_fillers) {
        const int accepted = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0)
            close(accepted);
        close(filler);
    }
    m_fillers.clear();
    if (!waitFor(m_listener))
        return std::nullopt;
    const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        return std::nullopt;
    std::string received;
    char buffer[256];
    ssize_t count = 0;
    while (waitFor(connection) && (count = read(connection, buffer, sizeof buffer)) > 0)
        received.append(buffer, static_cast<std::size_t>(count));
    close(connection);
    if (count != 0)
        return std::nullopt;
    return received;
}

StuckListener::~StuckListener()
{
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
    return poll(&entry, 1, static_cast<int>(milliseconds.count())) > 0;
}

ResidentMemory residentMemory(pid_t pid)
{
    ResidentMemory memory;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            memory.current = std::atol(line.c_str() + 6);
        else if (line.rfind("VmHWM:", 0) == 0)
            memory.peak = std::atol(line.c_str() + 6);
    }
    return memory;
}

std::string errorName(DBusMessage& reply)
{
    if (dbus_message_get_type(&reply) != DBUS_MESSAGE_TYPE_ERROR)
        return "";
    const char* name = dbus_message_get_error_name(&reply);
    return name != nullptr ? name : "?";
}

void setAccessibilityStatus(BusClient& session, const char* flag, bool value)
{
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
    return address;
}

std::optional<std::string> connectionOf(BusClient& bus, pid_t pid)
{
    auto reply = bus.call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "ListNames");
    for (const auto& name : stringsIn(*reply)) {
        if (name.rfind(':', 0) == 0 && processOf(bus, name) == pid)
            return name;
    }
    return std::nullopt;
}

std::optional<std::string> waitForApplication(
    BusClient& accessibility, pid_t pid, bool present, Clock::duration timeout)
{
    const auto deadline = Clock::now() + timeout;
    do {
        auto reply = accessibility.call("org.a11y.atspi.Registry",
            "/org/a11y/atspi/accessible/root", "org.a11y.atspi.Accessible", "GetChildren");
        std::optional<std::string> found;
        DBusMessageIter iter;
        DBusMessageIter items;
        if (dbus_message_has_signature(reply.get(), "a(so)")) {
            dbus_message_iter_init(reply.get(), &iter);
            dbus_message_iter_recurse(&iter, &items);
            for (; dbus_message_iter_get_arg_type(&items) == DBUS_TYPE_STRUCT;
                 dbus_message_iter_next(&items)) {
                DBusMessageIter item;
                dbus_message_iter_recurse(&items, &item);
                const char* name = nullptr;
                dbus_message_iter_get_basic(&item, &name);
                if (*name != '\0' && processOf(accessibility, name) == pid)
                    found = name;
            }
        }
        if (present && found)
            return found;
        if (!present && !found)
            return "";
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < deadline);
    return std::nullopt;
}

bool hasOwner(BusClient& bus, const std::string& name)
{
    auto reply = bus.call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner",
        [&](MessageWriter& out) { out.string(name); });
    dbus_bool_t owned = FALSE;
    return errorName(*reply).empty()
        && dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID)
        && owned;
}

bool ping(BusClient& bus, const std::string& name)
{
    auto reply = bus.call(name, "/", DBUS_INTERFACE_PEER, "Ping");
    return errorName(*reply).empty();
}

} // namespace host::test
