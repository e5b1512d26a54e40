// One private connection to a D-Bus message bus, driven by the host's own poll loop, and the
// helpers that write and read its messages.
#pragma once

#include <chrono>
#include <cstdint>
#include <dbus/dbus.h>
#include <functional>
#include <memory>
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

/// Whether `address` (one or more `;`-separated entries) only connects to a bus that is already
/// running: every entry's transport is "unix", "tcp" or "nonce-tcp". Transports that would
/// start a process ("autolaunch", "unixexec", "launchd") and unparsable addresses are refused.
bool isConnectOnlyAddress(const std::string& address);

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

/// A valid UTF-8 copy of `text`: each invalid sequence becomes U+FFFD.
std::string validUtf8(std::string_view text);

/// A private connection (never the shared one libdbus would hand to anyone asking) whose
/// watches and timeouts are served by the caller's poll: nothing happens on another thread,
/// and nothing blocks. It never makes the process exit when the bus goes away.
class BusConnection {
public:
    using Clock = std::chrono::steady_clock;
    /// Called with the reply: a method return, or an error (from the other side, or made by
    /// libdbus when the call times out or the bus goes away).
    using ReplyHandler = std::function<void(DBusMessage& reply)>;
    /// Sees every message that arrives, in order; returns true when it has answered it. A method
    /// call it leaves gets libdbus's UnknownMethod error.
    using MessageHandler = std::function<bool(DBusMessage& message)>;

    /// Connects to the bus at `address` and says Hello without waiting for the answer; `named`
    /// runs once the bus has given the connection its unique name. Null when the address would
    /// start a process or nothing accepts the connection. Never prints.
    static std::unique_ptr<BusConnection> open(
        const std::string& address, std::function<void()> named);
    ~BusConnection();
    BusConnection(const BusConnection&) = delete;
    BusConnection& operator=(const BusConnection&) = delete;

    void setMessageHandler(MessageHandler handler) { m_handler = std::move(handler); }
    /// The name the bus gave this connection; empty until then.
    const std::string& uniqueName() const { return m_uniqueName; }
    /// False once the bus has gone away (or refused the connection).
    bool isConnected() const;

    /// Queues `message` (a signal or a reply) to be written as soon as the socket takes it.
    void send(Message message);
    /// Sends a method call; `handler` runs with the reply from a later dispatch. A connection
    /// destroyed first drops the handler without calling it.
    void call(Message message, ReplyHandler handler);
    /// Asks the bus to route matching signals here, without waiting for its answer.
    void addMatch(const std::string& rule);

    /// Appends what the connection waits for to `descriptors`; returns how long the poll may
    /// sleep for its sake in milliseconds (-1: as long as it likes, 0: not at all).
    int addPollDescriptors(std::vector<pollfd>& descriptors) const;
    /// Reads and writes what `descriptors` (after poll) say is ready, runs the timeouts that are
    /// due, and dispatches every whole message that has arrived.
    void handlePollResults(std::span<const pollfd> descriptors);

private:
    struct Timeout {
        DBusTimeout* timeout;
        Clock::time_point due;
    };
    struct PendingCall;

    explicit BusConnection(DBusConnection* connection);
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

    DBusConnection* m_connection;
    std::string m_uniqueName;
    MessageHandler m_handler;
    std::vector<DBusWatch*> m_watches;
    std::vector<Timeout> m_timeouts;
    std::vector<DBusPendingCall*> m_pending;
    bool m_dispatching = false;
};

} // namespace host
