// A host without a window: tasks and frames when asked, and the surface in memory.
#pragma once

#include "ui/view/window_binding.h"
#include "ui/view/window_host.h"

#include <functional>
#include <string>

namespace host {

/// Runs the view layer the way a windowed host does (tasks posted, then run from the loop;
/// frames drawn when requested) without a window, for tests and tools. Making one makes its
/// WindowBinding, which becomes the current one: call the application's entry (or
/// ui::runApplication) afterwards, then runUntilIdle(). UI thread only; not copyable.
class HeadlessHost final : public ui::WindowHost {
public:
    explicit HeadlessHost(
        const ui::WindowMetrics& metrics, const ui::DesktopSettings& settings = {});
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    /// Runs the queued tasks in order (and the ones they queue), then draws a frame if one
    /// was requested, until nothing is queued or requested. Throws std::runtime_error when
    /// that never happens (tasks or frames that keep asking for more).
    void runUntilIdle();
    /// Runs the tasks queued now (not the ones they queue) without drawing; returns how many.
    int runPendingTasks();

    /// A new physical size, keeping the scale.
    void resize(int physicalWidth, int physicalHeight);
    void setMetrics(const ui::WindowMetrics& metrics);
    void setDesktopSettings(const ui::DesktopSettings& settings);
    void sendPointer(const ui::PointerEvent& event);
    void sendKey(const ui::KeyEvent& event);

    /// The surface of the last frame drawn (empty before the first).
    const ui::Surface& surface() const { return m_binding.surface(); }
    /// Writes the last frame as a PNG file; throws std::runtime_error naming the path on failure.
    void writePng(const std::string& path) const;
    ui::WindowBinding& binding() { return m_binding; }
    const ui::WindowBinding& binding() const { return m_binding; }
    /// The caption the views set through WindowHost::setTitle.
    const std::string& title() const { return m_title; }
    /// How often the layer said the semantics tree changed.
    int semanticsChanges() const { return m_semanticsChanges; }
    int pendingTasks() const { return m_binding.pendingTasks(); }
    bool frameRequested() const { return m_binding.needsFrame(); }
    /// How often the layer woke the host.
    int wakes() const { return m_wakes; }

    /// The binding's: for tests that drive the loop by hand.
    void postTask(std::function<void()> task) { m_binding.postTask(std::move(task)); }
    void requestFrame() { m_binding.requestFrame(); }

    // ui::WindowHost
    void wake() override;
    void setTitle(const std::string& title) override;
    void semanticsChanged(const std::shared_ptr<const ui::SemanticsTree>& tree) override;

private:
    std::string m_title;
    int m_semanticsChanges = 0;
    int m_wakes = 0;
    ui::WindowBinding m_binding;
};

} // namespace host
