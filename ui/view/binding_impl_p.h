// The inside of a WindowBinding: element tree, dirty list, render tree, surface and stats.
#pragma once

#include "ui/render/render_object.h"
#include "ui/view/semantics.h"
#include "ui/view/view.h"
#include "ui/view/window_binding.h"
#include "ui/view/window_host.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace ui::detail {
class Element;
class RootElement;
} // namespace ui::detail

namespace ui {

class WindowBinding::Impl final : public RenderOwner {
public:
    Impl(WindowHost& host, const WindowMetrics& metrics, const DesktopSettings& settings);
    ~Impl();

    WindowHost& host() { return m_host; }
    const WindowMetrics& metrics() const { return m_metrics; }
    /// The metrics of the frame drawn: the window's, limited to the frame limit. The tree
    /// sees these.
    const WindowMetrics& frameMetrics() const { return m_frameMetrics; }
    void setMetrics(const WindowMetrics& metrics);
    const DesktopSettings& desktopSettings() const { return m_settings; }
    void setDesktopSettings(const DesktopSettings& settings);
    /// For tests: a different frame limit, applied from the next setMetrics.
    void setFrameLimit(const FrameLimit& limit) { m_frameLimit = limit; }

    /// Mounts `application` under the root (or replaces the one shown) and asks for a frame.
    void attachRoot(ViewRef application);
    void postTask(std::function<void()> task);
    int runTasks();
    int pendingTasks() const { return static_cast<int>(m_tasks.size()); }

    // The element tree's calls.
    void scheduleBuild(detail::Element& element);
    void unscheduleBuild(detail::Element& element);
    void countBuild() { ++m_stats.builds; }
    void setTitle(const std::string& title);

    void renderChanged() override;

    void dispatchPointer(const PointerEvent& event);
    void dispatchKey(const KeyEvent& event);

    bool needsFrame() const { return m_frameRequested; }
    bool drawFrame();
    const Surface& surface() const { return m_surface; }
    void setPixelMemory(PixelMemory* memory);
    const std::string& title() const { return m_title; }
    const std::shared_ptr<const SemanticsTree>& semantics() const { return m_semantics; }
    const FrameStats& stats() const { return m_stats; }
    std::string dumpElementTree() const;
    std::string dumpRenderTree() const;

    void requestFrame();

private:
    /// Tells the host there is work, unless it has been told since it last ran some.
    void wakeHost();
    /// Wakes the host, when it goes, for the tasks or frame still waiting: the host ran some
    /// work, so it has not been told of what is left.
    struct WakeForWhatRemains {
        Impl& impl;
        ~WakeForWhatRemains();
    };
    void buildDirtyElements();
    void limitFrame();
    /// Makes the tree again after a layout (or a new caption), and tells the host when it
    /// differs from the last.
    void updateSemantics();
    /// Resizes the surface for this frame; false (reported once) when it cannot be allocated.
    bool allocateSurface();

    WindowHost& m_host;
    WindowMetrics m_metrics;
    WindowMetrics m_frameMetrics;
    DesktopSettings m_settings;
    FrameLimit m_frameLimit;
    Surface m_surface;
    std::string m_title;
    std::shared_ptr<const SemanticsTree> m_semantics;
    FrameStats m_stats;
    std::unique_ptr<detail::RootElement> m_root;
    std::vector<detail::Element*> m_dirty;
    std::deque<std::function<void()>> m_tasks;
    double m_paintedScale = 0.0;
    bool m_frameRequested = false;
    bool m_hostWoken = false;
    bool m_inFrame = false;
    bool m_semanticsStale = true;
    bool m_inBuildPhase = false;
    bool m_tearingDown = false;
    bool m_reportedLimit = false;
    bool m_reportedAllocation = false;
};

} // namespace ui
