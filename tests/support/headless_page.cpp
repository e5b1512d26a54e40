// The application as the headless host draws it.
#include "tests/support/headless_page.h"

#include "app/app.h"
#include "host/headless/headless_host.h"

namespace ui::test {

HeadlessFrame headlessFrame(const ui::WindowMetrics& metrics, const ui::DesktopSettings& settings)
{
    // The host lives only inside this call, so runUntilIdle finishes the application's pending
    // work and the surface and counts are copied out before it is destroyed.
    host::HeadlessHost headless(metrics, settings);
    app::main();
    headless.runUntilIdle();
    const auto& stats = headless.binding().stats();
    return { headless.surface(), stats.builds, stats.layouts, stats.paints, stats.frames };
}

HeadlessFrame headlessFrame(int physicalWidth, int physicalHeight, double scale)
{
    // Uses the default desktop settings from the header's default argument.
    return headlessFrame(ui::WindowMetrics { physicalWidth, physicalHeight, scale });
}

ui::Surface headlessPage(const ui::WindowMetrics& metrics, const ui::DesktopSettings& settings)
{
    return headlessFrame(metrics, settings).surface;
}

std::string headlessTitle()
{
    host::HeadlessHost headless(ui::WindowMetrics::fromLogical(1280, 720, 1.0));
    app::main();
    // The caption is read only after the pending work has run.
    headless.runUntilIdle();
    return headless.title();
}

} // namespace ui::test
