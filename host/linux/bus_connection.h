// One private connection to a D-Bus message bus, driven by the host's own poll loop, and the
// helpers that write and read its messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <dbus/dbus.h>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct MessageRelease {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
/// One reference to a D-Bus message.
using Message = std::unique_ptr<DBusMessage, MessageRelease>;

/// A method call with no auto-start: a service that is not running stays so, and the call
/// fails with ServiceUnknown instead.
Message makeCall(const char* destination, const char* path, const char* interface,
    const char* member, bool autoStart = false);

/// Where a bus address comes from, which decides the transports it may name.
enum class AddressOrigin {
    /// This process's own environment (DBUS_SESSION_BUS_ADDRESS): "unix", "tcp", "nonce-tcp".
    Environment,
    /// Another program: a property of the X root window, which any client of the display may
    /// write, or the owner of a bus name, which any client of the bus may be when the real
    /// service is not running. "unix" only: a desktop's own buses are local sockets, and no such
    /// program may send the window's contents across a network.
    Announced,
};

/// Whether `address` (one or more `;`-separated entries) only connects to a bus that is already
/// running, by a transport that `origin` allows in every entry. Transports that would start a
/// process ("autolaunch", "unixexec", "launchd") and unparsable addresses are always refused.
bool isConnectOnlyAddress(
    const std::string& address, AddressOrigin origin = AddressOrigin::Environment);

/// Appends arguments to a message, at its end or inside a container opened with open().
class MessageWriter {
public:
    explicit MessageWriter(DBusMessage& message);

    /// Invalid UTF-8 sequences become U+FFFD: libdbus refuses such a string outright.
    void string(std::string_view text);
    void objectPath(const std::string& path);
    void boolean(bool value);
    void int16(std::int16_t value);
    void int32(std::int32_t value);
    void uint32(std::uint32_t value);
    void real(double value);
    /// `(so)`: a bus name and an object path, the way AT-SPI names an object.
    void reference(const std::string& busName, const std::string& path);

    /// A container inside this one: DBUS_TYPE_STRUCT or DBUS_TYPE_DICT_ENTRY (no signature),
    /// DBUS_TYPE_ARRAY (the element's signature) or DBUS_TYPE_VARIANT (the value's signature).
    /// It must be closed with close() before anything else is appended here.
    MessageWriter open(int type, const char* signature = nullptr);
    void close(MessageWriter& child);

private:
    MessageWriter() = default;
    void append(int type, const void* value);

    DBusMessageIter m_iter {};
};

/// A copy of `text` that libdbus takes as a string: ui::makeValidUtf8(), one U+FFFD for each
/// maximal ill-formed subpart, and U+FFFD for each NUL too.
std::string validUtf8(std::string_view text);

/// A private connection (never the shared one libdbus would hand to anyone asking) whose
/// watches and timeouts are served by the caller's poll, and which never blocks it. libdbus only
/// connects a socket by blocking on connect(), which a listener whose backlog is full holds for
/// ever: that one call runs on a thread of its own, and the connection gives up on it after
/// connectTimeout. Everything else happens on the caller's thread. Replies that the bus does not
/// take fast enough stop the reading of more calls until they are written (outgoingLimit). It
/// never makes the process exit when the bus goes away.
class BusConnection {
public:
    using Clock = std::chrono::steady_clock;
    /// Called with the reply: a method return, or an error (from the other side, or made by
    /// libdbus when the call times out or the bus goes away).
    using ReplyHandler = std::function<void(DBusMessage& reply)>;
    /// Sees every message that arrives, in order; returns true when it has answered it. A method
    /// call it leaves gets libdbus's UnknownMethod error.
    using MessageHandler = std::function<bool(DBusMessage& message)>;

    /// How long connecting may take before the connection gives up on it.
    static constexpr std::chrono::seconds connectTimeout { 5 };
    /// While more than this many bytes wait to be written, nothing more is read.
    static constexpr long outgoingLimit = 1 << 20;
    /// How many connections may be in the making at once, in the whole process (connections
    /// given up on included, until their connect() returns).
    static constexpr int maxConnectingThreads = 4;

    /// Starts connecting to the bus at `address` and queues Hello; `named` runs once the bus has
    /// given the connection its unique name. Null when libdbus is missing, the address is
    /// refused (isConnectOnlyAddress), or maxConnectingThreads are connecting already; a
    /// connection that fails or does not complete within connectTimeout shows as isConnected()
    /// false later, from handlePollResults. Never prints.
    static std::unique_ptr<BusConnection> open(
        const std::string& address, AddressOrigin origin, std::function<void()> named);
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    void setMessageHandler(MessageHandler handler) { m_handler = std::move(handler); }
    /// The name the bus gave this connection; empty until then.
    const std::string& uniqueName() const { return m_uniqueName; }
    /// True while connecting and once connected; false once connecting has failed or timed out,
    /// or the bus has gone away.
    bool isConnected() const;

    /// Queues `message` (a signal or a reply) to be written as soon as the socket takes it; while
    /// connecting, once connected.
    void send(Message message);
    /// Sends a method call (while connecting, once connected, in order with send()); `handler`
    /// runs with the reply from a later dispatch. A connection destroyed first, or that never
    /// connects, drops the handler without calling it.
    void call(Message message, ReplyHandler handler);
    /// Asks the bus to route matching signals here, without waiting for its answer.
    void addMatch(const std::string& rule);

    /// Appends what the connection waits for to `descriptors`; returns how long the poll may
    /// sleep for its sake in milliseconds (-1: as long as it likes, 0: not at all). While more
    /// than outgoingLimit bytes wait to be written, it waits to write only.
    int addPollDescriptors(std::vector<pollfd>& descriptors) const;
    /// Reads and writes what `descriptors` (after poll) say is ready, runs the timeouts that are
    /// due, and dispatches every whole message that has arrived. While connecting: takes the
    /// connection once it is made, or gives up on it once connectTimeout has passed. The memory
    /// that a long queue of replies took is given back to the system once they are written.
    void handlePollResults(std::span<const pollfd> descriptors);

private:
    struct Timeout {
        DBusTimeout* timeout;
        Clock::time_point due;
    };
    struct PendingCall;
    struct Connector;
    /// A message waiting for the connection to be made, and the handler of its reply for a call.
    struct Waiting {
        Message message;
        std::optional<ReplyHandler> handler;
    };

    BusConnection() = default;
    void finishConnecting();
    void attach(DBusConnection* connection);
    bool readingPaused() const;
    void dispatch();
    void handleTimeouts();

    static dbus_bool_t addWatch(DBusWatch* watch, void* data);
    static void removeWatch(DBusWatch* watch, void* data);
    static void toggleWatch(DBusWatch* watch, void* data);
    static dbus_bool_t addTimeout(DBusTimeout* timeout, void* data);
    static void removeTimeout(DBusTimeout* timeout, void* data);
    static void toggleTimeout(DBusTimeout* timeout, void* data);
    static DBusHandlerResult filter(DBusConnection* connection, DBusMessage* message, void* data);
    static void replyArrived(DBusPendingCall* pending, void* data);

    /// Null while connecting and after connecting failed.
    DBusConnection* m_connection = nullptr;
    /// Shared with the thread that connects, until the connection is made or given up.
    std::shared_ptr<Connector> m_connector;
    Clock::time_point m_connectDeadline;
    std::vector<Waiting> m_waiting;
    /// Whether more than outgoingLimit bytes have waited since the queue was last empty.
    bool m_backedUp = false;
    std::string m_uniqueName;
    MessageHandler m_handler;
    std::vector<DBusWatch*> m_watches;
    std::vector<Timeout> m_timeouts;
    std::vector<DBusPendingCall*> m_pending;
    bool m_dispatching = false;
};

} // namespace host
