// headless-session: the application through a normal headless run (frames at a few sizes and
// scales, dark appearance, input, an empty window, a PNG written), for valgrind's memcheck.
#include "app/app.h"
#include "host/headless/headless_host.h"

#include <cstdio>
#include <exception>
#include <string>

namespace {

// Drives one host through every step, running the loop until it is idle after each change, so each
// frame and each event is handled before the next one. Any exception goes up to main.
int run(const std::string& pngPath)
{
    host::HeadlessHost host({ 1280, 720, 1.0 });
    app::main();
    host.runUntilIdle();
    // Sizes and scales applied in order: an empty 0x0 window and a 1x1 window, then larger and
    // scaled ones, ending at the starting 1280x720.
    const struct {
        int width;
        int height;
        double scale;
    } steps[] = { { 800, 600, 1.0 }, { 0, 0, 1.0 }, { 1, 1, 1.0 }, { 1920, 1080, 1.5 },
        { 640, 480, 2.0 }, { 1280, 720, 1.0 } };
    for (const auto& step : steps) {
        host.setMetrics({ step.width, step.height, step.scale });
        host.runUntilIdle();
        // At every size, a press and release at 10,10 and then a key press carrying text.
        ui::PointerEvent pointer;
        pointer.action = ui::PointerAction::Down;
        pointer.x = 10;
        pointer.y = 10;
        host.sendPointer(pointer);
        pointer.action = ui::PointerAction::Up;
        host.sendPointer(pointer);
        ui::KeyEvent key;
        key.action = ui::KeyAction::Down;
        key.text = "a";
        host.sendKey(key);
        host.runUntilIdle();
    }
    // The dark appearance comes after the last step, so the PNG is the dark 1280x720 frame at
    // scale 1.
    host.setDesktopSettings({ .appearance = ui::Appearance::Dark });
    host.runUntilIdle();
    host.writePng(pngPath);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Exit codes: 2 for wrong usage, 1 when run throws a std::exception, otherwise run's 0.
    if (argc != 2) {
        std::fprintf(stderr, "usage: headless-session OUTPUT.png\n");
        return 2;
    }
    try {
        return run(argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "headless-session: %s\n", error.what());
    }
    return 1;
}
