// Renders the application on the headless host and reads back where its texts were laid out.
#pragma once

#include "host/headless/headless_host.h"
#include "ui/paint/surface.h"
#include "ui/view/window_binding.h"

#include <functional>
#include <string>
#include <string_view>

namespace app::test {

/// A box in logical pixels as the render dump gives it.
struct Box {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    double centerX() const { return left + width / 2; }
    double centerY() const { return top + height / 2; }
};

/// The box of the Text showing `text` (whole, or ending in an ellipsis where it does not fit)
/// in a render-tree dump; fails the test when absent.
Box textBox(const std::string& renderDump, std::string_view text);
/// Whether that Text ends in an ellipsis.
bool textIsEllipsized(const std::string& renderDump, std::string_view text);

/// The application's first frame, drawn the way a host draws it.
struct RenderedPage {
    ui::Surface surface;
    std::string renderDump;
    std::string elementDump;
    std::string title;
    ui::FrameStats stats;
};

RenderedPage renderPage(const ui::WindowMetrics& metrics, const ui::DesktopSettings& settings = {});

/// Calls `check` with each baseline in tests/golden/<folder> named
/// page-<width>x<height>@<scale>[-dark][-text<text scale>].<extension>: its path, and the
/// metrics and desktop settings the name gives. Returns how many there were.
int forEachPageBaseline(const std::string& folder, const std::string& extension,
    const std::function<void(const std::string& path, const ui::WindowMetrics& metrics,
        const ui::DesktopSettings& settings)>& check);
RenderedPage capture(host::HeadlessHost& headless);

} // namespace app::test
