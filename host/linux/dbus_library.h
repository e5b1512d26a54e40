// libdbus, loaded when the first bus is opened rather than when the program starts: a window
// draws its first frame before it connects to any bus, and most runs on a desktop without a
// screen reader never need more than the session bus's first answers.
#pragma once

namespace host {

/// Loads libdbus (libdbus-1.so.3) the first time; whether it is there. Without it no bus can be
/// opened, and the window goes on without the desktop's services. The dbus_* functions this
/// folder calls forward to it: call them only after this has returned true.
bool loadDBusLibrary();

} // namespace host
