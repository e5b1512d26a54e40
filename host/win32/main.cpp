// The Windows entry point: the window, the start-up registration, the application, the loop.
#include "app/app.h"
#include "app/generated/plugin_registrant.h"
#include "host/win32/fatal_error.h"
#include "host/win32/host_error.h"
#include "host/win32/win32_window.h"

#include <exception>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    try {
        // Before anything can load a DLL: only from System32, never from the program's folder
        // (often Downloads, where anyone may have left a DLL named like a system one) or the
        // current directory. This covers the DLLs the system's own DLLs load on demand too.
        if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
            throw host::HostError("SetDefaultDllDirectories failed", GetLastError());
        host::Win32Window window(instance);
        registerPlugins();
        app::main();
        // The first frame is drawn before the window appears: it never shows empty.
        window.runUntilIdle();
        window.show(showCommand);
        return window.runMessageLoop();
    } catch (const std::exception& error) {
        host::reportFatalError(error.what());
    } catch (...) {
        host::reportFatalError("stopped by an exception of unknown type");
    }
    return 1;
}
