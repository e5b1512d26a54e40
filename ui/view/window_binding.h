// The view layer's side of one window: what a host drives, and where runApplication attaches.
#pragma once

#include "ui/paint/surface.h"
#include "ui/view/desktop_settings.h"
#include "ui/view/input_event.h"
#include "ui/view/window_metrics.h"

#include <functional>
#include <memory>
#include <string>

namespace ui {

class SemanticsTree;
class WindowHost;
class View;
void runApplication(std::shared_ptr<const View> root);

/// Counts of the work the layer has done, for tests that check nothing happens without cause.
struct FrameStats {
    int builds = 0; ///< build calls of stateless views and view states
    int layouts = 0; ///< frames in which layout ran
    int paints = 0; ///< frames in which the surface was repainted
    int frames = 0; ///< drawFrame calls
    bool operator==(const FrameStats&) const = default;
    /// "builds=B layouts=L paints=P frames=F", as the hosts' stats lines print them.
    std::string describe() const;
};

/// How many turns of tasks a host runs before it shows its window (runStartupTasks): the first
/// frame shows what the start-up tasks, and those they queue, build; a task that keeps queueing
/// another runs on from the host's loop once the window is shown.
inline constexpr int startupTaskTurns = 100;

/// One window's element tree, render tree and surface. A host makes one per window before it
/// calls the application's entry, which calls runApplication: that finds the binding made
/// most recently and still alive (the current one). Not copyable; lives on the UI thread.
class WindowBinding {
public:
    WindowBinding(
        WindowHost& host, const WindowMetrics& metrics, const DesktopSettings& settings = {});
    ~WindowBinding();
    WindowBinding(const WindowBinding&) = delete;
    WindowBinding& operator=(const WindowBinding&) = delete;

    /// The binding runApplication attaches to, or nullptr when there is none.
    static WindowBinding* current();

    /// New size or scale. Changed metrics reach the views that depend on them and request a
    /// frame; equal metrics change nothing.
    void setMetrics(const WindowMetrics& metrics);
    const WindowMetrics& metrics() const;
    /// What the desktop's settings are now, all of them, from the platform's source. Changed
    /// settings reach the views that depend on them (desktopSettingsOf) and request a frame;
    /// equal ones change nothing.
    void setDesktopSettings(const DesktopSettings& settings);
    const DesktopSettings& desktopSettings() const;

    /// Hit-tests and dispatches. Input that nothing handles changes nothing.
    void dispatchPointer(const PointerEvent& event);
    void dispatchKey(const KeyEvent& event);

    /// Queues `task` for the UI thread, after the tasks queued before it, and wakes the host.
    /// It runs from the host's loop (runTasks), never from inside this call; it is dropped
    /// with the binding if that goes first.
    void postTask(std::function<void()> task);
    /// Runs the tasks queued before this call, in order. Those they queue wait for the next
    /// call (the host is woken for them), so a task that keeps queueing cannot starve the
    /// window's events. When a task throws, the ones behind it stay queued (the host is woken
    /// for them) and the exception leaves. Returns how many ran.
    int runTasks();
    /// How many tasks wait.
    int pendingTasks() const;
    /// Runs the tasks, and those they queue, turn by turn until none wait or startupTaskTurns
    /// turns have run. Tasks still queueing more after that are reported once on stderr (the
    /// window is shown without waiting for them). Returns how many tasks still wait.
    int runStartupTasks();
    /// Asks for a frame (the host's pixels were lost, say) and wakes the host; many requests
    /// before it is drawn make one frame.
    void requestFrame();
    /// Whether a frame has been requested and not drawn yet.
    bool needsFrame() const;
    /// Whether tasks or a frame wait: the loop should not sleep.
    bool hasWork() const { return pendingTasks() > 0 || needsFrame(); }
    /// Rebuilds dirty elements in tree order, lays out, paints what changed into surface(),
    /// and says whether it repainted: when it did not, the pixels are those the host showed
    /// last, and there is nothing to show again. The surface is physical pixels,
    /// metrics().physicalWidth × physicalHeight unless the window is larger than the largest
    /// frame drawn (16384 pixels a side, 2^25 in all): then the frame is the largest inside
    /// that limit, for the host to show at its top-left. When the surface cannot be allocated
    /// the last frame stays as it was (both reported once on stderr). Before the root is
    /// attached the surface is empty. An exception from a build leaves the tree consistent:
    /// the elements it destroys are unmounted first.
    bool drawFrame();
    /// The surface of the last frame drawn, for showing again on expose.
    const Surface& surface() const;
    /// Where frames are painted from now on: `memory` (which must outlive the binding or the
    /// next call), or the heap for nullptr. The last frame is dropped and a new one requested.
    void setPixelMemory(PixelMemory* memory);

    /// What assistive technology is told about the window, as of the last frame's layout;
    /// null before the first frame. Hosts keep the pointer for as long as they serve it.
    const std::shared_ptr<const SemanticsTree>& semantics() const;

    /// The caption the views asked for (empty until one does).
    const std::string& title() const;
    const FrameStats& stats() const;

    /// Indented text dumps (type, key facts, rectangle) for tests and for people.
    std::string dumpElementTree() const;
    std::string dumpRenderTree() const;

    /// The largest frame drawn from the next setMetrics on (every window starts with the
    /// default FrameLimit).
    void setFrameLimit(const FrameLimit& limit);

    class Impl;

private:
    friend void runApplication(std::shared_ptr<const View> root);
    Impl& impl() { return *m_impl; }

    std::unique_ptr<Impl> m_impl;
};

} // namespace ui
