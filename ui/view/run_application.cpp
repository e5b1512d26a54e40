// Starting an application on the current window, and the window metrics lookup.
#include "ui/view/run_application.h"

#include "ui/format/format.h"
#include "ui/view/binding_impl_p.h"

#include <stdexcept>

namespace ui {

void runApplication(ViewRef root)
{
    // A null root is rejected here, before the binding is looked up, so it never reaches the
    // queued task.
    if (!root) {
        throw std::invalid_argument("runApplication: the root view is null");
    }
    // A host must have created its WindowBinding before this call; otherwise the call throws
    // instead of queueing.
    WindowBinding* binding = WindowBinding::current();
    if (!binding) {
        throw std::logic_error("runApplication: there is no window to show the application in: "
                               "a host must create its window (a ui::WindowBinding) before it "
                               "calls the application's entry");
    }
    // The binding's queue goes with it: the task never outlives the window.
    WindowBinding::Impl& impl = binding->impl();
    // The root is moved into the task, and the attach runs only when the task runs. This function
    // therefore returns before any view is built. Calling it again queues another attach, which
    // replaces the root.
    impl.postTask([&impl, root = std::move(root)]() { impl.attachRoot(root); });
}

WindowMetricsData::WindowMetricsData(const WindowMetrics& windowMetrics, ViewRef childView)
    : InheritedData(std::move(childView))
    , metrics(windowMetrics)
{
}

bool WindowMetricsData::differsFrom(const InheritedData& old) const
{
    // `old` is a WindowMetricsData, because InheritedData compares only data of the same type.
    // Dependents build again whenever == finds any field of the metrics different.
    return !(metrics == static_cast<const WindowMetricsData&>(old).metrics);
}

std::string WindowMetricsData::debugFacts() const
{
    // For example "physical=1600x1200 scale=" followed by formatNumber's form of the scale.
    return concat("physical=", std::to_string(metrics.physicalWidth), "x",
        std::to_string(metrics.physicalHeight), " scale=", formatNumber(metrics.scale));
}

DesktopSettingsData::DesktopSettingsData(const DesktopSettings& desktopSettings, ViewRef childView)
    : InheritedData(std::move(childView))
    , settings(desktopSettings)
{
}

bool DesktopSettingsData::differsFrom(const InheritedData& old) const
{
    return !(settings == static_cast<const DesktopSettingsData&>(old).settings);
}

std::string DesktopSettingsData::debugFacts() const { return settings.describe(); }

const DesktopSettings& desktopSettingsOf(BuildContext& context)
{
    // depend() records the calling view as a dependent, so it builds again whenever
    // DesktopSettingsData::differsFrom reports a change.
    const auto* data = context.depend<DesktopSettingsData>();
    assert(data && "desktopSettingsOf: no settings above; is the view under runApplication?");
    // Debug builds stop at the assert. Other builds return default settings. They are static so
    // that the returned reference stays valid after this call.
    if (!data) {
        static const DesktopSettings defaults;
        return defaults;
    }
    return data->settings;
}

// This records a dependency on all the settings, so the view builds again when any setting
// changes, not only the appearance.
Appearance appearanceOf(BuildContext& context) { return desktopSettingsOf(context).appearance; }

const WindowMetrics& windowMetricsOf(BuildContext& context)
{
    const auto* data = context.depend<WindowMetricsData>();
    assert(data && "windowMetricsOf: no window metrics above; is the view under runApplication?");
    // As in desktopSettingsOf, the static default keeps the returned reference valid when no
    // metrics are provided above.
    if (!data) {
        static const WindowMetrics none;
        return none;
    }
    return data->metrics;
}

} // namespace ui
