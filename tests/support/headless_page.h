// The application as the headless host draws it: what every window test expects to see.
#pragma once

#include "ui/paint/surface.h"
#include "ui/view/desktop_settings.h"
#include "ui/view/window_metrics.h"

#include <string>

namespace ui::test {

/// The frame the headless host draws for the application at these metrics and desktop
/// settings, with the counts of the work it took.
struct HeadlessFrame {
    ui::Surface surface;
    int builds = 0;
    int layouts = 0;
    int paints = 0;
    int frames = 0;
};
HeadlessFrame headlessFrame(
    const ui::WindowMetrics& metrics, const ui::DesktopSettings& settings = {});
/// The same at this physical size and scale.
HeadlessFrame headlessFrame(int physicalWidth, int physicalHeight, double scale);
/// Only its pixels.
ui::Surface headlessPage(
    const ui::WindowMetrics& metrics, const ui::DesktopSettings& settings = {});
/// The caption the application asks for, as the headless host records it.
std::string headlessTitle();

} // namespace ui::test
