// A private D-Bus connection whose descriptors and timeouts join the host's poll loop.
#include "host/linux/bus_connection.h"

#include "host/linux/dbus_library.h"
#include "ui/format/utf8.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <exception>
#include <malloc.h>
#include <mutex>
#include <new>
#include <pthread.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace host {
namespace {

void check(dbus_bool_t result)
{
    // libdbus reports nothing but a failed allocation this way.
    if (!result)
        throw std::bad_alloc();
}

} // namespace

Message makeCall(const char* destination, const char* path, const char* interface,
    const char* member, bool autoStart)
{
    Message message(dbus_message_new_method_call(destination, path, interface, member));
    if (!message)
        throw std::bad_alloc();
    dbus_message_set_auto_start(message.get(), autoStart ? TRUE : FALSE);
    return message;
}

bool isConnectOnlyAddress(const std::string& address, AddressOrigin origin)
{
    DBusAddressEntry** entries = nullptr;
    int count = 0;
    DBusError error;
    dbus_error_init(&error);
    if (!dbus_parse_address(address.c_str(), &entries, &count, &error)) {
        dbus_error_free(&error);
        return false;
    }
    bool connectOnly = count > 0;
    for (int i = 0; i < count; ++i) {
        const char* method = dbus_address_entry_get_method(entries[i]);
        const bool local = method != nullptr && std::strcmp(method, "unix") == 0;
        const bool network = method != nullptr
            && (std::strcmp(method, "tcp") == 0 || std::strcmp(method, "nonce-tcp") == 0);
        connectOnly = connectOnly && (local || (network && origin == AddressOrigin::Environment));
    }
    dbus_address_entries_free(entries);
    return connectOnly;
}

std::string validUtf8(std::string_view text)
{
    std::string valid = ui::makeValidUtf8(text);
    // A D-Bus string cannot hold NUL either: it is replaced like an ill-formed byte.
    std::string replacement;
    ui::appendUtf8(replacement, ui::replacementCharacter);
    for (auto at = valid.find('\0'); at != std::string::npos; at = valid.find('\0', at))
        valid.replace(at, 1, replacement);
    return valid;
}

MessageWriter::MessageWriter(DBusMessage& message)
{
    dbus_message_iter_init_append(&message, &m_iter);
}

void MessageWriter::append(int type, const void* value)
{
    check(dbus_message_iter_append_basic(&m_iter, type, value));
}

void MessageWriter::string(std::string_view text)
{
    const std::string valid = validUtf8(text);
    const char* data = valid.c_str();
    append(DBUS_TYPE_STRING, &data);
}

void MessageWriter::objectPath(const std::string& path)
{
    const char* data = path.c_str();
    append(DBUS_TYPE_OBJECT_PATH, &data);
}

void MessageWriter::boolean(bool value)
{
    const dbus_bool_t data = value ? TRUE : FALSE;
    append(DBUS_TYPE_BOOLEAN, &data);
}

void MessageWriter::int16(std::int16_t value) { append(DBUS_TYPE_INT16, &value); }

void MessageWriter::int32(std::int32_t value) { append(DBUS_TYPE_INT32, &value); }

void MessageWriter::uint32(std::uint32_t value) { append(DBUS_TYPE_UINT32, &value); }

void MessageWriter::real(double value) { append(DBUS_TYPE_DOUBLE, &value); }

void MessageWriter::reference(const std::string& busName, const std::string& path)
{
    auto item = open(DBUS_TYPE_STRUCT);
    item.string(busName);
    item.objectPath(path);
    close(item);
}

MessageWriter MessageWriter::open(int type, const char* signature)
{
    MessageWriter child;
    check(dbus_message_iter_open_container(&m_iter, type, signature, &child.m_iter));
    return child;
}

void MessageWriter::close(MessageWriter& child)
{
    check(dbus_message_iter_close_container(&m_iter, &child.m_iter));
}

struct BusConnection::PendingCall {
    BusConnection* owner;
    ReplyHandler handler;
};

namespace {

/// The threads still in connect(), given up on or not.
std::atomic<int> s_connectingThreads = 0;

} // namespace

/// What the connecting thread and the connection share. Whoever comes second closes the
/// connection of an attempt that was given up.
struct BusConnection::Connector {
    std::mutex mutex;
    bool done = false;
    bool abandoned = false;
    /// The new connection once done; null when it failed.
    DBusConnection* connection = nullptr;
    /// Readable once done: it wakes the poll.
    int wake = -1;

    ~Connector()
    {
        if (wake >= 0)
            close(wake);
    }

    /// Starts connecting to `address` on a thread of its own; null when no thread can be started,
    /// or maxConnectingThreads are in connect() already.
    static std::shared_ptr<Connector> start(const std::string& address)
    {
        // A listener that never accepts keeps its thread, and a socket, for as long as it runs:
        // whoever announces such buses again and again gets no more than a few.
        if (s_connectingThreads.fetch_add(1) >= maxConnectingThreads) {
            --s_connectingThreads;
            return nullptr;
        }
        auto connector = std::make_shared<Connector>();
        connector->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (connector->wake < 0) {
            --s_connectingThreads;
            return nullptr;
        }
        // The thread takes no signal: they stay the UI thread's, as if there were no other.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            std::thread([connector, address] { connector->connect(address); }).detach();
        } catch (const std::system_error&) {
            --s_connectingThreads;
            connector.reset();
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return connector;
    }

    void connect(const std::string& address)
    {
        DBusError error;
        dbus_error_init(&error);
        // The one call that blocks: connect() on the socket. Authentication and everything after
        // it happen on the poll's thread. libdbus locks its own state (always, since 1.8).
        DBusConnection* made = dbus_connection_open_private(address.c_str(), &error);
        dbus_error_free(&error);
        --s_connectingThreads;
        std::unique_lock lock(mutex);
        if (abandoned) {
            lock.unlock();
            closeConnection(made);
            return;
        }
        done = true;
        connection = made;
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = write(wake, &one, sizeof one);
    }

    /// Gives the attempt up; the connection when it was made meanwhile, for the caller to take.
    DBusConnection* abandon()
    {
        const std::lock_guard lock(mutex);
        abandoned = !done;
        return std::exchange(connection, nullptr);
    }

    static void closeConnection(DBusConnection* made)
    {
        if (made == nullptr)
            return;
        dbus_connection_close(made);
        dbus_connection_unref(made);
    }
};

std::unique_ptr<BusConnection> BusConnection::open(
    const std::string& address, AddressOrigin origin, std::function<void()> named)
{
    // Where libdbus is not installed there is no bus to talk to.
    if (!loadDBusLibrary() || !isConnectOnlyAddress(address, origin))
        return nullptr;
    std::unique_ptr<BusConnection> bus(new BusConnection());
    bus->m_connector = Connector::start(address);
    if (!bus->m_connector)
        return nullptr;
    bus->m_connectDeadline = Clock::now() + connectTimeout;
    // What dbus_bus_register does, without blocking on the answer: the bus wants Hello first,
    // and messages queued after it go out after it.
    auto hello = makeCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "Hello");
    BusConnection* self = bus.get();
    bus->call(std::move(hello), [self, named = std::move(named)](DBusMessage& reply) {
        const char* name = nullptr;
        if (dbus_message_get_type(&reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN
            || !dbus_message_get_args(&reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID))
            return;
        dbus_bus_set_unique_name(self->m_connection, name);
        self->m_uniqueName = name;
        if (named)
            named();
    });
    return bus;
}

void BusConnection::attach(DBusConnection* connection)
{
    m_connection = connection;
    // The connections libdbus shares exit the process when the bus goes away; a private one
    // must not either.
    dbus_connection_set_exit_on_disconnect(m_connection, FALSE);
    check(dbus_connection_set_watch_functions(
        m_connection, addWatch, removeWatch, toggleWatch, this, nullptr));
    check(dbus_connection_set_timeout_functions(
        m_connection, addTimeout, removeTimeout, toggleTimeout, this, nullptr));
    check(dbus_connection_add_filter(m_connection, filter, this, nullptr));
    for (auto& waiting : std::exchange(m_waiting, {})) {
        if (waiting.handler)
            call(std::move(waiting.message), std::move(*waiting.handler));
        else
            send(std::move(waiting.message));
    }
}

void BusConnection::finishConnecting()
{
    bool done = false;
    DBusConnection* connection = nullptr;
    {
        const std::lock_guard lock(m_connector->mutex);
        done = m_connector->done;
        connection = std::exchange(m_connector->connection, nullptr);
    }
    if (!done) {
        if (Clock::now() < m_connectDeadline)
            return;
        // The thread stays in connect() until the other side accepts or goes away; then it
        // closes what it made, on its own.
        connection = m_connector->abandon();
    }
    m_connector.reset();
    if (connection == nullptr) {
        m_waiting.clear();
        return;
    }
    attach(connection);
}

BusConnection::~BusConnection()
{
    if (m_connector)
        Connector::closeConnection(m_connector->abandon());
    if (m_connection == nullptr)
        return;
    // Cancelled calls free their handlers without running them: they may point at whoever is
    // destroying this connection.
    for (DBusPendingCall* pending : m_pending) {
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
    }
    m_pending.clear();
    dbus_connection_remove_filter(m_connection, filter, this);
    dbus_connection_close(m_connection);
    dbus_connection_set_watch_functions(m_connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_timeout_functions(
        m_connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_unref(m_connection);
}

bool BusConnection::isConnected() const
{
    if (m_connector)
        return true;
    return m_connection != nullptr && dbus_connection_get_is_connected(m_connection);
}

void BusConnection::send(Message message)
{
    if (m_connector) {
        m_waiting.push_back({ std::move(message), std::nullopt });
        return;
    }
    // A connection that is gone drops it: its owner notices the disconnection soon.
    if (m_connection != nullptr)
        dbus_connection_send(m_connection, message.get(), nullptr);
}

void BusConnection::call(Message message, ReplyHandler handler)
{
    if (m_connector) {
        m_waiting.push_back({ std::move(message), std::move(handler) });
        return;
    }
    if (m_connection == nullptr)
        return;
    DBusPendingCall* pending = nullptr;
    check(dbus_connection_send_with_reply(
        m_connection, message.get(), &pending, DBUS_TIMEOUT_USE_DEFAULT));
    // Null when the connection is already gone: no reply will come.
    if (pending == nullptr)
        return;
    auto* data = new PendingCall { this, std::move(handler) };
    if (!dbus_pending_call_set_notify(pending, replyArrived, data,
            [](void* call) { delete static_cast<PendingCall*>(call); })) {
        delete data;
        dbus_pending_call_cancel(pending);
        dbus_pending_call_unref(pending);
        throw std::bad_alloc();
    }
    m_pending.push_back(pending);
}

void BusConnection::addMatch(const std::string& rule)
{
    // Not waited for, and not answered either.
    auto request = makeCall(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch");
    dbus_message_set_no_reply(request.get(), TRUE);
    MessageWriter(*request).string(rule);
    send(std::move(request));
}

bool BusConnection::readingPaused() const
{
    return dbus_connection_get_outgoing_size(m_connection) > outgoingLimit;
}

int BusConnection::addPollDescriptors(std::vector<pollfd>& descriptors) const
{
    if (m_connector) {
        descriptors.push_back({ m_connector->wake, POLLIN, 0 });
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(m_connectDeadline - Clock::now());
        return static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
    }
    if (m_connection == nullptr)
        return -1;
    const bool paused = readingPaused();
    const std::size_t first = descriptors.size();
    for (DBusWatch* watch : m_watches) {
        if (!dbus_watch_get_enabled(watch))
            continue;
        const int fd = dbus_watch_get_unix_fd(watch);
        const unsigned flags = dbus_watch_get_flags(watch);
        short events = 0;
        if ((flags & DBUS_WATCH_READABLE) && !paused)
            events |= POLLIN;
        if (flags & DBUS_WATCH_WRITABLE)
            events |= POLLOUT;
        const auto same = std::find_if(descriptors.begin() + static_cast<std::ptrdiff_t>(first),
            descriptors.end(), [fd](const pollfd& entry) { return entry.fd == fd; });
        if (same != descriptors.end())
            same->events = static_cast<short>(same->events | events);
        else
            descriptors.push_back({ fd, events, 0 });
    }
    // Messages read already but not dispatched yet wait for nothing.
    if (dbus_connection_get_dispatch_status(m_connection) == DBUS_DISPATCH_DATA_REMAINS)
        return 0;
    int wait = -1;
    const auto now = Clock::now();
    for (const auto& timeout : m_timeouts) {
        if (!dbus_timeout_get_enabled(timeout.timeout))
            continue;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(timeout.due - now).count();
        const int milliseconds = static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
        wait = wait < 0 ? milliseconds : std::min(wait, milliseconds);
    }
    return wait;
}

void BusConnection::handlePollResults(std::span<const pollfd> descriptors)
{
    if (m_connector) {
        // The new connection's descriptors were in no poll yet: they are served next time.
        finishConnecting();
        return;
    }
    if (m_connection == nullptr)
        return;
    const bool paused = readingPaused();
    // Handling one watch may remove others: each is looked up again before it is handled.
    const std::vector<DBusWatch*> watches = m_watches;
    for (DBusWatch* watch : watches) {
        if (std::find(m_watches.begin(), m_watches.end(), watch) == m_watches.end()
            || !dbus_watch_get_enabled(watch))
            continue;
        const int fd = dbus_watch_get_unix_fd(watch);
        short revents = 0;
        for (const auto& entry : descriptors) {
            if (entry.fd == fd)
                revents = static_cast<short>(revents | entry.revents);
        }
        const unsigned wanted = dbus_watch_get_flags(watch);
        unsigned flags = 0;
        if ((revents & POLLIN) && (wanted & DBUS_WATCH_READABLE) && !paused)
            flags |= DBUS_WATCH_READABLE;
        if ((revents & POLLOUT) && (wanted & DBUS_WATCH_WRITABLE))
            flags |= DBUS_WATCH_WRITABLE;
        if (revents & POLLHUP)
            flags |= DBUS_WATCH_HANGUP;
        if (revents & (POLLERR | POLLNVAL))
            flags |= DBUS_WATCH_ERROR;
        if (flags != 0)
            dbus_watch_handle(watch, flags);
    }
    handleTimeouts();
    dispatch();
    // A long queue leaves the heap large, in pieces that the allocator keeps for itself: they
    // go back to the system once the queue is empty.
    const long outgoing = dbus_connection_get_outgoing_size(m_connection);
    if (outgoing > outgoingLimit) {
        m_backedUp = true;
    } else if (outgoing == 0 && m_backedUp) {
        m_backedUp = false;
        malloc_trim(0);
    }
}

void BusConnection::handleTimeouts()
{
    const auto now = Clock::now();
    std::vector<DBusTimeout*> due;
    for (const auto& timeout : m_timeouts) {
        if (dbus_timeout_get_enabled(timeout.timeout) && timeout.due <= now)
            due.push_back(timeout.timeout);
    }
    for (DBusTimeout* timeout : due) {
        const auto entry = std::find_if(m_timeouts.begin(), m_timeouts.end(),
            [timeout](const Timeout& t) { return t.timeout == timeout; });
        if (entry == m_timeouts.end())
            continue;
        // A timeout that stays after it ran comes round again a whole interval later.
        entry->due = now + std::chrono::milliseconds(dbus_timeout_get_interval(timeout));
        dbus_timeout_handle(timeout);
    }
}

void BusConnection::dispatch()
{
    if (m_dispatching)
        return;
    m_dispatching = true;
    while (dbus_connection_get_dispatch_status(m_connection) == DBUS_DISPATCH_DATA_REMAINS)
        dbus_connection_dispatch(m_connection);
    m_dispatching = false;
}

dbus_bool_t BusConnection::addWatch(DBusWatch* watch, void* data)
{
    static_cast<BusConnection*>(data)->m_watches.push_back(watch);
    return TRUE;
}

void BusConnection::removeWatch(DBusWatch* watch, void* data)
{
    auto& watches = static_cast<BusConnection*>(data)->m_watches;
    watches.erase(std::remove(watches.begin(), watches.end(), watch), watches.end());
}

void BusConnection::toggleWatch(DBusWatch*, void*)
{
    // Whether a watch is enabled is asked each time the descriptors are gathered.
}

dbus_bool_t BusConnection::addTimeout(DBusTimeout* timeout, void* data)
{
    static_cast<BusConnection*>(data)->m_timeouts.push_back(
        { timeout, Clock::now() + std::chrono::milliseconds(dbus_timeout_get_interval(timeout)) });
    return TRUE;
}

void BusConnection::removeTimeout(DBusTimeout* timeout, void* data)
{
    auto& timeouts = static_cast<BusConnection*>(data)->m_timeouts;
    timeouts.erase(std::remove_if(timeouts.begin(), timeouts.end(),
                       [timeout](const Timeout& t) { return t.timeout == timeout; }),
        timeouts.end());
}

void BusConnection::toggleTimeout(DBusTimeout* timeout, void* data)
{
    // Enabled again: a whole interval from now.
    for (auto& entry : static_cast<BusConnection*>(data)->m_timeouts) {
        if (entry.timeout == timeout)
            entry.due
                = Clock::now() + std::chrono::milliseconds(dbus_timeout_get_interval(timeout));
    }
}

DBusHandlerResult BusConnection::filter(DBusConnection*, DBusMessage* message, void* data)
{
    auto* self = static_cast<BusConnection*>(data);
    if (!self->m_handler)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    // No exception may cross libdbus's C frames. The only one expected is a failed
    // allocation: the caller gets an error reply instead of an answer.
    try {
        return self->m_handler(*message) ? DBUS_HANDLER_RESULT_HANDLED
                                         : DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    } catch (const std::exception& failure) {
        if (dbus_message_get_type(message) != DBUS_MESSAGE_TYPE_METHOD_CALL
            || dbus_message_get_no_reply(message))
            return DBUS_HANDLER_RESULT_HANDLED;
        Message error(dbus_message_new_error(message, DBUS_ERROR_FAILED, failure.what()));
        if (error)
            dbus_connection_send(self->m_connection, error.get(), nullptr);
        return DBUS_HANDLER_RESULT_HANDLED;
    }
}

void BusConnection::replyArrived(DBusPendingCall* pending, void* data)
{
    auto* call = static_cast<PendingCall*>(data);
    BusConnection* owner = call->owner;
    ReplyHandler handler = std::move(call->handler);
    Message reply(dbus_pending_call_steal_reply(pending));
    const auto entry = std::find(owner->m_pending.begin(), owner->m_pending.end(), pending);
    if (entry != owner->m_pending.end()) {
        owner->m_pending.erase(entry);
        dbus_pending_call_unref(pending);
    }
    if (!reply || !handler)
        return;
    try {
        handler(*reply);
    } catch (const std::bad_alloc&) {
        // Nothing was answered or sent: the reply is dropped as if it had not come.
    }
}

} // namespace host
