// Views and hosts for the view-layer tests: probes that count their builds, a holder whose
// child the test swaps, and a host that records what the layer asks of it.
#pragma once

#include "host/headless/headless_host.h"
#include "ui/view/box_views.h"
#include "ui/view/run_application.h"
#include "ui/view/view.h"
#include "ui/view/window_host.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ui::test {

/// What the probes did, in order: "build:<label>", "create:<label>", "destroy:<label>", ...
struct Log {
    std::vector<std::string> events;
    int count(const std::string& event) const
    {
        int n = 0;
        for (const auto& e : events) {
            n += e == event ? 1 : 0;
        }
        return n;
    }
};

/// A stateless view that logs its builds and shows `child` (a filled box by default). With
/// `dependsOnInt` it looks up Provide<int> and logs the value it saw.
class Probe : public StatelessView {
public:
    Probe(std::string probeLabel, Log& probeLog, ViewRef childView = nullptr, Key key = {},
        bool dependsOnInt = false)
        : StatelessView(std::move(key))
        , label(std::move(probeLabel))
        , log(probeLog)
        , child(std::move(childView))
        , dependsOnProvidedInt(dependsOnInt)
    {
    }
    const std::string label;
    Log& log;
    const ViewRef child;
    const bool dependsOnProvidedInt;

    ViewRef build(BuildContext& context) const override;
};

/// A stateful view whose state logs its life: create, build (with the label of the
/// configuration it sees), viewChanged (old label), destroy.
class StatefulProbe : public StatefulView {
public:
    StatefulProbe(std::string probeLabel, Log& probeLog, Key key = {})
        : StatefulView(std::move(key))
        , label(std::move(probeLabel))
        , log(probeLog)
    {
    }
    const std::string label;
    Log& log;

    std::unique_ptr<ViewState> createState() const override;
};

/// The test's handle on a Holder: show() swaps what the holder shows (in the next frame).
struct HolderControl {
    ViewRef child;
    ViewState* state = nullptr;
    /// When set, each build logs "hold:<name>".
    Log* log = nullptr;
    std::string name;
    /// Called from the holder state's viewChanged.
    std::function<void()> onViewChanged = nullptr;
    void show(ViewRef next)
    {
        child = std::move(next);
        if (state) {
            state->markNeedsBuild();
        }
    }
};

/// Shows whatever its control says.
class Holder : public StatefulView {
public:
    explicit Holder(HolderControl& holderControl)
        : control(holderControl)
    {
    }
    HolderControl& control;
    std::unique_ptr<ViewState> createState() const override;
};

/// A host that only records: the test runs the binding's tasks and frames when it says.
class RecordingHost final : public WindowHost {
public:
    int wakes = 0;
    std::vector<std::string> titles;

    void wake() override { ++wakes; }
    void setTitle(const std::string& title) override { titles.push_back(title); }
};

/// A headless window of 200 x 100 logical pixels at scale 1 with a Holder as the root.
class HeldTree {
public:
    explicit HeldTree(ViewRef first, const WindowMetrics& metrics = { 200, 100, 1.0 })
        : host(metrics)
    {
        control.child = std::move(first);
        runApplication(make<Holder>(control));
        host.runUntilIdle();
    }
    /// Shows `next` and runs until idle.
    void show(ViewRef next)
    {
        control.show(std::move(next));
        host.runUntilIdle();
    }
    const FrameStats& stats() const { return host.binding().stats(); }

    HolderControl control;
    host::HeadlessHost host;
};

} // namespace ui::test
