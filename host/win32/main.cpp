// The Windows entry point: the window, the start-up registration, the application, the loop.
#include "app/app.h"
#include "app/generated/plugin_registrant.h"
#include "host/win32/fatal_error.h"
#include "host/win32/win32_window.h"

#include <exception>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand)
{
    try {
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
