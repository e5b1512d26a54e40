// Desktop bus tests' helpers: a private session bus (and what it activates), helper programs in
// process groups of their own, and a blocking D-Bus client for the test's own calls.
#pragma once

#include "host/linux/bus_connection.h"
#include "tests/host/x11/x11_test_support.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace host::test {

/// The Python that has the gi module (another python3 earlier on PATH may lack it).
constexpr const char* systemPython = "/usr/bin/python3";
/// The tests' helper scripts (the screen reader's walk, the event listener, the fake portal).
constexpr const char* scriptDir = UI_LINUX_TEST_DIR;

/// A helper program started by a test (tests/support's ChildProcess), its standard input a pipe
/// the test writes lines to.
class ChildProcess : public ui::test::ChildProcess {
public:
    ChildProcess(std::vector<std::string> arguments, const EnvironmentChanges& changes)
        : ui::test::ChildProcess(std::move(arguments), changes, { ui::test::ChildInput::Pipe })
    {
    }
    bool waitForOutput(const std::string& text, Clock::duration timeout = settleTimeout)
    {
        return ui::test::ChildProcess::waitForOutput(text, timeout);
    }
};

/// A session bus of its own (dbus-daemon, the session configuration) in a fresh
/// XDG_RUNTIME_DIR, which also holds the services folder services() for the test's own
/// .service files. The services it activates (the accessibility bus launcher, the registry)
/// run with DISPLAY set to `display` and GSETTINGS_BACKEND=memory, in its process group: all
/// of them end with it.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(const std::string& display);
    ~PrivateSessionBus();

    const std::string& address() const { return m_address; }
    std::string services() const { return m_runtimeDir + "/services"; }
    /// DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR for a client of this bus, plus `more`.
    EnvironmentChanges environment(EnvironmentChanges more = {}) const;
    /// Kills the daemon and everything it activated at once (SIGKILL).
    void kill();

private:
    std::string m_runtimeDir;
    std::string m_address;
    std::optional<ChildProcess> m_daemon;
};

/// The test's own connection to a bus; calls block until their reply comes (or 10 s pass).
class BusClient {
public:
    /// Throws std::runtime_error when the bus does not accept the connection.
    explicit BusClient(const std::string& address);
    ~BusClient();
    BusClient(const BusClient&) = delete;
    BusClient& operator=(const BusClient&) = delete;

    /// The reply: a method return or an error.
    Message call(Message message);
    Message call(const std::string& destination, const std::string& path, const char* interface,
        const char* member, const std::function<void(MessageWriter&)>& arguments = {});
    DBusConnection* get() const { return m_connection; }

private:
    DBusConnection* m_connection = nullptr;
};

/// A unix socket that listens and never accepts, its backlog full from the start: a connect()
/// to it neither succeeds nor fails, it waits. The socket file is in a folder of its own,
/// removed with it.
class StuckListener {
public:
    /// Throws std::runtime_error when the socket cannot be made or its backlog not filled.
    StuckListener();
    ~StuckListener();
    StuckListener(const StuckListener&) = delete;
    StuckListener& operator=(const StuckListener&) = delete;

    /// The D-Bus address of the socket: "unix:path=...".
    std::string address() const { return "unix:path=" + m_path; }
    /// Makes room in the backlog, so that a connect() that waits completes, and accepts that
    /// connection: what it receives until its other end closes it, or nullopt when no
    /// connection comes or it stays open within `timeout`.
    std::optional<std::string> releaseAndRead(Clock::duration timeout);

private:
    std::string m_folder;
    std::string m_path;
    int m_listener = -1;
    std::vector<int> m_fillers;
};

/// A TCP socket listening on 127.0.0.1 at a free port, which never accepts: it only tells
/// whether anything has connected.
class TcpListener {
public:
    /// Throws std::runtime_error when the socket cannot be made.
    TcpListener();
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    int port() const { return m_port; }
    /// "tcp:host=127.0.0.1,port=N", and the same with a nonce file for nonce-tcp.
    std::string address() const;
    std::string nonceAddress() const;
    /// Whether a connection has come, waiting up to `timeout` for one.
    bool hasConnection(Clock::duration timeout);

private:
    int m_listener = -1;
    int m_port = 0;
    std::string m_nonceFile;
};

/// The resident set of process `pid` (VmRSS) and its peak so far (VmHWM), in KiB; -1 where
/// /proc does not say.
struct ResidentMemory {
    long current = -1;
    long peak = -1;
};
ResidentMemory residentMemory(pid_t pid);

/// The error name of `reply`, or "" for a method return.
std::string errorName(DBusMessage& reply);

/// Sets a flag of org.a11y.Status (IsEnabled, ScreenReaderEnabled) on the session bus; the
/// first call starts the accessibility bus launcher.
void setAccessibilityStatus(BusClient& session, const char* flag, bool value);
/// The accessibility bus's address (starting the launcher if needed).
std::string accessibilityBusAddress(BusClient& session);
/// The unique name of the connection of process `pid` on the bus, if it has one.
std::optional<std::string> connectionOf(BusClient& bus, pid_t pid);
/// The unique names of every connection of process `pid` on the bus.
std::vector<std::string> connectionsOf(BusClient& bus, pid_t pid);
/// The bus name of the application of process `pid` among the registry's children, once it
/// is there (nullopt after `timeout`); with `present` false, waits until it is gone instead
/// and returns "" then.
std::optional<std::string> waitForApplication(BusClient& accessibility, pid_t pid,
    bool present = true, Clock::duration timeout = settleTimeout);
/// Whether `name` has an owner on the bus.
bool hasOwner(BusClient& bus, const std::string& name);
/// A round trip to connection `name`'s own dispatch (Peer.Ping): what the bus delivered to it
/// before has been handled when this returns true.
bool ping(BusClient& bus, const std::string& name);

} // namespace host::test
