// Starting an application on the current window, and the window metrics its views look up.
#pragma once

#include "ui/view/desktop_settings.h"
#include "ui/view/inherited_data.h"
#include "ui/view/window_metrics.h"

namespace ui {

/// Shows `root` in the current window (WindowBinding::current()). Wraps it in the root view,
/// which provides the window metrics, posts one task to the host that attaches it (the first
/// builds happen then) and asks for the first frame, and returns before anything is built.
/// Throws std::logic_error when there is no current binding: a host must make its window
/// (and its WindowBinding) first. Called again, it replaces the root in the same way.
void runApplication(ViewRef root);

/// The window metrics, provided above the application's root.
class WindowMetricsData : public InheritedData {
public:
    WindowMetricsData(const WindowMetrics& windowMetrics, ViewRef child);

    const WindowMetrics metrics;

    bool differsFrom(const InheritedData& old) const override;
    std::string debugFacts() const override;
};

/// The desktop's settings, provided below the window metrics: their dependents build again
/// only when a setting changes, not on every resize.
class DesktopSettingsData : public InheritedData {
public:
    DesktopSettingsData(const DesktopSettings& desktopSettings, ViewRef child);

    const DesktopSettings settings;

    bool differsFrom(const InheritedData& old) const override;
    std::string debugFacts() const override;
};

/// The metrics of the window the view is in, recording a dependency: the view builds again
/// when the size or scale changes. Outside a window (a programmer error), the
/// default metrics.
const WindowMetrics& windowMetricsOf(BuildContext& context);

/// The desktop's settings where the view is, recording a dependency on them: the view builds
/// again when one changes. Outside a window (a programmer error), the defaults.
const DesktopSettings& desktopSettingsOf(BuildContext& context);

/// The system appearance: desktopSettingsOf(context).appearance.
Appearance appearanceOf(BuildContext& context);

} // namespace ui
