// A pointer device for tests on compositors with no input devices (sway headless with
// WLR_LIBINPUT_NO_DEVICES=1): it joins the seat through the virtual pointer protocol, plays the
// steps given on its command line, and leaves, which takes the pointer off the seat again.
//
//   wayland-virtual-pointer STEP...
//     at X Y W H      move to (X, Y) of a W x H box spanning all outputs (logical pixels)
//     by DX DY        move by (DX, DY)
//     press B, release B   a button by its Linux code (272 left, 273 right, 274 middle)
//     scroll DY       a vertical scroll of DY (negative: up)
//     wait MS         let MS milliseconds pass, with every step so far delivered
// Each step ends with a pointer frame. Exit code 0 once all steps reached the compositor, 1 with
// a message on stderr when it cannot connect, lacks the protocol or gets a bad step.
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <wayland-client.h>

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void announce(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && globals->seat == nullptr)
        globals->seat
            = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void withdraw(void*, wl_registry*, uint32_t) { }

const wl_registry_listener registryListener = { announce, withdraw };

uint32_t now()
{
    using namespace std::chrono;
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "wayland-virtual-pointer: %s\n", message.c_str());
    return 1;
}

// The step's arguments as numbers, or false when there are too few or one is not a number.
bool numbers(int argc, char** argv, int& at, int count, long* values)
{
    for (int i = 0; i < count; ++i) {
        if (at + 1 >= argc)
            return false;
        char* end = nullptr;
        values[i] = std::strtol(argv[++at], &end, 10);
        if (end == argv[at] || *end != '\0')
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr)
        return fail("cannot connect to the Wayland display (WAYLAND_DISPLAY, XDG_RUNTIME_DIR)");
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (globals.manager == nullptr)
        return fail("the compositor offers no zwlr_virtual_pointer_manager_v1");
    zwlr_virtual_pointer_v1* pointer
        = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    // Clients learn of the seat's new pointer only now and ask for their wl_pointer after
    // that; events sent before sway has it reach nobody. Give them a moment, as a device
    // plugged in before use would.
    wl_display_roundtrip(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    for (int at = 1; at < argc; ++at) {
        const std::string step = argv[at];
        long value[4] = {};
        if (step == "at" && numbers(argc, argv, at, 4, value) && value[2] > 0 && value[3] > 0
            && value[0] >= 0 && value[1] >= 0) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now(), static_cast<uint32_t>(value[0]),
                static_cast<uint32_t>(value[1]), static_cast<uint32_t>(value[2]),
                static_cast<uint32_t>(value[3]));
        } else if (step == "by" && numbers(argc, argv, at, 2, value)) {
            zwlr_virtual_pointer_v1_motion(pointer, now(),
                wl_fixed_from_int(static_cast<int>(value[0])),
                wl_fixed_from_int(static_cast<int>(value[1])));
        } else if ((step == "press" || step == "release") && numbers(argc, argv, at, 1, value)) {
            zwlr_virtual_pointer_v1_button(pointer, now(), static_cast<uint32_t>(value[0]),
                step == "press" ? WL_POINTER_BUTTON_STATE_PRESSED
                                : WL_POINTER_BUTTON_STATE_RELEASED);
        } else if (step == "scroll" && numbers(argc, argv, at, 1, value)) {
            zwlr_virtual_pointer_v1_axis(pointer, now(), WL_POINTER_AXIS_VERTICAL_SCROLL,
                wl_fixed_from_int(static_cast<int>(value[0])));
        } else if (step == "wait" && numbers(argc, argv, at, 1, value)) {
            wl_display_roundtrip(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(value[0]));
            continue;
        } else {
            return fail("bad step at argument " + std::to_string(at) + " (" + step
                + "): expected at X Y W H, by DX DY, press B, release B, scroll DY or wait MS");
        }
        zwlr_virtual_pointer_v1_frame(pointer);
    }
    if (wl_display_roundtrip(display) < 0)
        return fail("the connection failed while playing the steps");
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    // Every proxy goes before the connection: a leak checker sees none left.
    zwlr_virtual_pointer_manager_v1_destroy(globals.manager);
    if (globals.seat != nullptr)
        wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
