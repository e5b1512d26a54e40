// The dbus_* functions the desktop services call, each forwarding to libdbus once
// loadDBusLibrary has loaded it. They are this program's definitions of libdbus's own names,
// with the signatures its headers declare (the compiler checks them), so that the callers read
// as plain libdbus and the program does not need the library to start.
#include "host/linux/dbus_library.h"

#include "program_name.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dbus/dbus.h>
#include <dlfcn.h>

namespace host {
namespace {

// The handle lives in a function-local static, so dlopen runs once, on the first call from any
// thread. Its result is kept, null included, so a missing library is not looked for again.
// RTLD_NOW binds all of libdbus's own undefined symbols at load, so an incomplete library fails
// here rather than in the middle of a call.
void* libraryHandle()
{
    // Never closed: its threads and atexit handlers may outlive any owner of ours.
    static void* const handle = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <typename Function> Function resolve(const char* name)
{
    // The handle is checked first because glibc's RTLD_DEFAULT is a null pointer: dlsym with a
    // null handle would search every loaded object rather than libdbus alone.
    void* symbol = libraryHandle() != nullptr ? dlsym(libraryHandle(), name) : nullptr;
    if (symbol == nullptr) {
        // A call before loadDBusLibrary said yes: a fault of this program, not of the desktop.
        std::fprintf(
            stderr, "%s: %s called without libdbus loaded; stopping\n", ui::programName, name);
        // The forwarding functions have no error path for a missing function, and a null pointer
        // returned here would be called.
        std::abort();
    }
    // POSIX lets a dlsym result be converted to a function pointer. The type comes from decltype
    // of the dbus.h declaration, so each call is checked against the header's signature.
    return reinterpret_cast<Function>(symbol);
}

} // namespace

// The probe symbol is the one the variadic dbus_message_get_args below forwards to, the only
// function in this file reached under another name. Both the handle and this answer are cached, so
// a false here stays false for the life of the process.
bool loadDBusLibrary()
{
    static const bool loaded = libraryHandle() != nullptr
        && dlsym(libraryHandle(), "dbus_message_get_args_valist") != nullptr;
    return loaded;
}

} // namespace host

// Each resolved once, on its first call.
#define UI_DBUS_REAL(name)                                                                         \
    ([] {                                                                                          \
        static const auto real = host::resolve<decltype(&::name)>(#name);                          \
        return real;                                                                               \
    }())

extern "C" {

// A va_list cannot be passed on through another variadic call, so this forwards to libdbus's
// _valist form. va_end runs before returning, as every va_start requires.
dbus_bool_t dbus_message_get_args(DBusMessage* message, DBusError* error, int first_arg_type, ...)
{
    va_list arguments;
    va_start(arguments, first_arg_type);
    // The arguments are pairs of a type code and the address of storage, ending with
    // DBUS_TYPE_INVALID. libdbus fills the addresses, and returns false with `error` set when the
    // message does not match.
    const dbus_bool_t result
        = UI_DBUS_REAL(dbus_message_get_args_valist)(message, error, first_arg_type, arguments);
    va_end(arguments);
    return result;
}

// Frees the array that dbus_parse_address returned, its entries included.
void dbus_address_entries_free(DBusAddressEntry** entries)
{
    UI_DBUS_REAL(dbus_address_entries_free)(entries);
}

// The transport name of one parsed entry. The string belongs to the entry and goes with
// dbus_address_entries_free.
const char* dbus_address_entry_get_method(DBusAddressEntry* entry)
{
    return UI_DBUS_REAL(dbus_address_entry_get_method)(entry);
}

dbus_bool_t dbus_bus_set_unique_name(DBusConnection* connection, const char* unique_name)
{
    return UI_DBUS_REAL(dbus_bus_set_unique_name)(connection, unique_name);
}

dbus_bool_t dbus_connection_add_filter(DBusConnection* connection,
    DBusHandleMessageFunction function, void* user_data, DBusFreeFunction free_data_function)
{
    return UI_DBUS_REAL(dbus_connection_add_filter)(
        connection, function, user_data, free_data_function);
}

// libdbus requires a private connection to be closed before its last reference is dropped with
// dbus_connection_unref.
void dbus_connection_close(DBusConnection* connection)
{
    UI_DBUS_REAL(dbus_connection_close)(connection);
}

// Hands at most one incoming message to the filters and reply handlers per call; the returned
// status says whether more are queued.
DBusDispatchStatus dbus_connection_dispatch(DBusConnection* connection)
{
    return UI_DBUS_REAL(dbus_connection_dispatch)(connection);
}

DBusDispatchStatus dbus_connection_get_dispatch_status(DBusConnection* connection)
{
    return UI_DBUS_REAL(dbus_connection_get_dispatch_status)(connection);
}

// The number of bytes queued to be written, the quantity that outgoingLimit is compared with.
long dbus_connection_get_outgoing_size(DBusConnection* connection)
{
    return UI_DBUS_REAL(dbus_connection_get_outgoing_size)(connection);
}

dbus_bool_t dbus_connection_get_is_connected(DBusConnection* connection)
{
    return UI_DBUS_REAL(dbus_connection_get_is_connected)(connection);
}

// Always a new connection, never the shared one dbus_connection_open would return, and it blocks
// until the socket is connected.
DBusConnection* dbus_connection_open_private(const char* address, DBusError* error)
{
    return UI_DBUS_REAL(dbus_connection_open_private)(address, error);
}

void dbus_connection_remove_filter(
    DBusConnection* connection, DBusHandleMessageFunction function, void* user_data)
{
    UI_DBUS_REAL(dbus_connection_remove_filter)(connection, function, user_data);
}

dbus_bool_t dbus_connection_send(
    DBusConnection* connection, DBusMessage* message, dbus_uint32_t* client_serial)
{
    return UI_DBUS_REAL(dbus_connection_send)(connection, message, client_serial);
}

// libdbus may leave *pending_return null while still returning true, when the connection is
// already closed. The timeout is in milliseconds, and -1 takes libdbus's default.
dbus_bool_t dbus_connection_send_with_reply(DBusConnection* connection, DBusMessage* message,
    DBusPendingCall** pending_return, int timeout_milliseconds)
{
    return UI_DBUS_REAL(dbus_connection_send_with_reply)(
        connection, message, pending_return, timeout_milliseconds);
}

// With TRUE, libdbus exits the process once the connection is lost.
void dbus_connection_set_exit_on_disconnect(
    DBusConnection* connection, dbus_bool_t exit_on_disconnect)
{
    UI_DBUS_REAL(dbus_connection_set_exit_on_disconnect)(connection, exit_on_disconnect);
}

// libdbus calls the add function for timeouts that already exist during this very call, so the
// callbacks must be ready before registering.
dbus_bool_t dbus_connection_set_timeout_functions(DBusConnection* connection,
    DBusAddTimeoutFunction add_function, DBusRemoveTimeoutFunction remove_function,
    DBusTimeoutToggledFunction toggled_function, void* data, DBusFreeFunction free_data_function)
{
    return UI_DBUS_REAL(dbus_connection_set_timeout_functions)(
        connection, add_function, remove_function, toggled_function, data, free_data_function);
}

// As with timeouts, existing watches are handed to add_function during this call.
dbus_bool_t dbus_connection_set_watch_functions(DBusConnection* connection,
    DBusAddWatchFunction add_function, DBusRemoveWatchFunction remove_function,
    DBusWatchToggledFunction toggled_function, void* data, DBusFreeFunction free_data_function)
{
    return UI_DBUS_REAL(dbus_connection_set_watch_functions)(
        connection, add_function, remove_function, toggled_function, data, free_data_function);
}

void dbus_connection_unref(DBusConnection* connection)
{
    UI_DBUS_REAL(dbus_connection_unref)(connection);
}

void dbus_error_free(DBusError* error) { UI_DBUS_REAL(dbus_error_free)(error); }

// A DBusError must be initialised before use and freed once set. The callers in this folder that
// pass null to dbus_message_get_args skip both steps.
void dbus_error_init(DBusError* error) { UI_DBUS_REAL(dbus_error_init)(error); }

// Frees memory that libdbus allocated, such as the string from dbus_signature_iter_get_signature.
void dbus_free(void* memory) { UI_DBUS_REAL(dbus_free)(memory); }

const char* dbus_message_get_interface(DBusMessage* message)
{
    return UI_DBUS_REAL(dbus_message_get_interface)(message);
}

const char* dbus_message_get_member(DBusMessage* message)
{
    return UI_DBUS_REAL(dbus_message_get_member)(message);
}

dbus_bool_t dbus_message_get_no_reply(DBusMessage* message)
{
    return UI_DBUS_REAL(dbus_message_get_no_reply)(message);
}

const char* dbus_message_get_path(DBusMessage* message)
{
    return UI_DBUS_REAL(dbus_message_get_path)(message);
}

const char* dbus_message_get_sender(DBusMessage* message)
{
    return UI_DBUS_REAL(dbus_message_get_sender)(message);
}

const char* dbus_message_get_signature(DBusMessage* message)
{
    return UI_DBUS_REAL(dbus_message_get_signature)(message);
}

int dbus_message_get_type(DBusMessage* message)
{
    return UI_DBUS_REAL(dbus_message_get_type)(message);
}

dbus_bool_t dbus_message_has_path(DBusMessage* message, const char* object_path)
{
    return UI_DBUS_REAL(dbus_message_has_path)(message, object_path);
}

// Compares the signature of the whole body, so a message with extra trailing arguments does not
// match.
dbus_bool_t dbus_message_has_signature(DBusMessage* message, const char* signature)
{
    return UI_DBUS_REAL(dbus_message_has_signature)(message, signature);
}

dbus_bool_t dbus_message_is_error(DBusMessage* message, const char* error_name)
{
    return UI_DBUS_REAL(dbus_message_is_error)(message, error_name);
}

dbus_bool_t dbus_message_is_signal(DBusMessage* message, const char* iface, const char* signal_name)
{
    return UI_DBUS_REAL(dbus_message_is_signal)(message, iface, signal_name);
}

// For strings and object paths, `value` points at a const char*; for other basic types it points
// at the value. Returns false only when memory runs out.
dbus_bool_t dbus_message_iter_append_basic(DBusMessageIter* iter, int type, const void* value)
{
    return UI_DBUS_REAL(dbus_message_iter_append_basic)(iter, type, value);
}

dbus_bool_t dbus_message_iter_close_container(DBusMessageIter* iter, DBusMessageIter* sub)
{
    return UI_DBUS_REAL(dbus_message_iter_close_container)(iter, sub);
}

int dbus_message_iter_get_arg_type(DBusMessageIter* iter)
{
    return UI_DBUS_REAL(dbus_message_iter_get_arg_type)(iter);
}

// Writes into storage of the argument's own size: a dbus_bool_t, a 32-bit integer, a double, or a
// const char* that the message keeps owning.
void dbus_message_iter_get_basic(DBusMessageIter* iter, void* value)
{
    UI_DBUS_REAL(dbus_message_iter_get_basic)(iter, value);
}

dbus_bool_t dbus_message_iter_init(DBusMessage* message, DBusMessageIter* iter)
{
    return UI_DBUS_REAL(dbus_message_iter_init)(message, iter);
}

void dbus_message_iter_init_append(DBusMessage* message, DBusMessageIter* iter)
{
    UI_DBUS_REAL(dbus_message_iter_init_append)(message, iter);
}

dbus_bool_t dbus_message_iter_next(DBusMessageIter* iter)
{
    return UI_DBUS_REAL(dbus_message_iter_next)(iter);
}

dbus_bool_t dbus_message_iter_open_container(
    DBusMessageIter* iter, int type, const char* contained_signature, DBusMessageIter* sub)
{
    return UI_DBUS_REAL(dbus_message_iter_open_container)(iter, type, contained_signature, sub);
}

// The sub-iterator reads inside the container the iterator is on, and it is valid only as long as
// the message is.
void dbus_message_iter_recurse(DBusMessageIter* iter, DBusMessageIter* sub)
{
    UI_DBUS_REAL(dbus_message_iter_recurse)(iter, sub);
}

DBusMessage* dbus_message_new_error(
    DBusMessage* reply_to, const char* error_name, const char* error_message)
{
    return UI_DBUS_REAL(dbus_message_new_error)(reply_to, error_name, error_message);
}

DBusMessage* dbus_message_new_method_call(
    const char* bus_name, const char* path, const char* iface, const char* method)
{
    return UI_DBUS_REAL(dbus_message_new_method_call)(bus_name, path, iface, method);
}

DBusMessage* dbus_message_new_method_return(DBusMessage* method_call)
{
    return UI_DBUS_REAL(dbus_message_new_method_return)(method_call);
}

DBusMessage* dbus_message_new_signal(const char* path, const char* iface, const char* name)
{
    return UI_DBUS_REAL(dbus_message_new_signal)(path, iface, name);
}

// FALSE keeps the bus from starting a service that is not running, which makeCall relies on.
void dbus_message_set_auto_start(DBusMessage* message, dbus_bool_t auto_start)
{
    UI_DBUS_REAL(dbus_message_set_auto_start)(message, auto_start);
}

void dbus_message_set_no_reply(DBusMessage* message, dbus_bool_t no_reply)
{
    UI_DBUS_REAL(dbus_message_set_no_reply)(message, no_reply);
}

// MessageRelease in bus_connection.h calls this, so dropping a Message also goes through the
// loaded library.
void dbus_message_unref(DBusMessage* message) { UI_DBUS_REAL(dbus_message_unref)(message); }

dbus_bool_t dbus_parse_address(
    const char* address, DBusAddressEntry*** entry_result, int* array_len, DBusError* error)
{
    return UI_DBUS_REAL(dbus_parse_address)(address, entry_result, array_len, error);
}

// Any reply that still arrives is then ignored by libdbus.
void dbus_pending_call_cancel(DBusPendingCall* pending)
{
    UI_DBUS_REAL(dbus_pending_call_cancel)(pending);
}

dbus_bool_t dbus_pending_call_set_notify(DBusPendingCall* pending,
    DBusPendingCallNotifyFunction function, void* user_data, DBusFreeFunction free_user_data)
{
    return UI_DBUS_REAL(dbus_pending_call_set_notify)(pending, function, user_data, free_user_data);
}

// Transfers the reply's reference to the caller, who must unref it. Returns null before the reply
// has arrived.
DBusMessage* dbus_pending_call_steal_reply(DBusPendingCall* pending)
{
    return UI_DBUS_REAL(dbus_pending_call_steal_reply)(pending);
}

void dbus_pending_call_unref(DBusPendingCall* pending)
{
    UI_DBUS_REAL(dbus_pending_call_unref)(pending);
}

// Returns newly allocated memory, which must be freed with dbus_free.
char* dbus_signature_iter_get_signature(const DBusSignatureIter* iter)
{
    return UI_DBUS_REAL(dbus_signature_iter_get_signature)(iter);
}

void dbus_signature_iter_init(DBusSignatureIter* iter, const char* signature)
{
    UI_DBUS_REAL(dbus_signature_iter_init)(iter, signature);
}

dbus_bool_t dbus_signature_iter_next(DBusSignatureIter* iter)
{
    return UI_DBUS_REAL(dbus_signature_iter_next)(iter);
}

dbus_bool_t dbus_timeout_get_enabled(DBusTimeout* timeout)
{
    return UI_DBUS_REAL(dbus_timeout_get_enabled)(timeout);
}

// In milliseconds, the unit of poll's own timeout.
int dbus_timeout_get_interval(DBusTimeout* timeout)
{
    return UI_DBUS_REAL(dbus_timeout_get_interval)(timeout);
}

// Runs the timeout's work; returns false when memory ran out and the work should be tried again.
dbus_bool_t dbus_timeout_handle(DBusTimeout* timeout)
{
    return UI_DBUS_REAL(dbus_timeout_handle)(timeout);
}

dbus_bool_t dbus_watch_get_enabled(DBusWatch* watch)
{
    return UI_DBUS_REAL(dbus_watch_get_enabled)(watch);
}

// DBUS_WATCH_READABLE and/or DBUS_WATCH_WRITABLE, which correspond to POLLIN and POLLOUT.
unsigned int dbus_watch_get_flags(DBusWatch* watch)
{
    return UI_DBUS_REAL(dbus_watch_get_flags)(watch);
}

int dbus_watch_get_unix_fd(DBusWatch* watch) { return UI_DBUS_REAL(dbus_watch_get_unix_fd)(watch); }

// `flags` says which conditions poll reported, DBUS_WATCH_ERROR and DBUS_WATCH_HANGUP included.
dbus_bool_t dbus_watch_handle(DBusWatch* watch, unsigned int flags)
{
    return UI_DBUS_REAL(dbus_watch_handle)(watch, flags);
}

} // extern "C"
