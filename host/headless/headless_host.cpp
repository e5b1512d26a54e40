// A host without a window.
#include "host/headless/headless_host.h"

#include "ui/paint/png.h"

#include <stdexcept>

namespace host {

// The binding receives this host as its WindowHost, so wake, setTitle and semanticsChanged below
// are how the view layer calls back into it; they only count or store, for tests to read.
HeadlessHost::HeadlessHost(const ui::WindowMetrics& metrics, const ui::DesktopSettings& settings)
    : m_binding(*this, metrics, settings)
{
}

HeadlessHost::~HeadlessHost() = default;

// Only counted: nothing waits on a wake here, because the loop is driven by runUntilIdle or
// runPendingTasks.
void HeadlessHost::wake() { ++m_wakes; }

void HeadlessHost::setTitle(const std::string& title) { m_title = title; }

void HeadlessHost::semanticsChanged(const std::shared_ptr<const ui::SemanticsTree>&)
{
    ++m_semanticsChanges;
}

int HeadlessHost::runPendingTasks() { return m_binding.runTasks(); }

// Each round does one of three things: it runs the queued batch (tasks go first, so that a frame
// sees what they changed), it returns when nothing is queued and no frame is wanted, or it draws
// one frame. Ten thousand such rounds without going idle end in the exception below.
void HeadlessHost::runUntilIdle()
{
    // A real loop would go on for ever; a test wants to hear about it instead.
    constexpr int roundLimit = 10000;
    for (int round = 0; round < roundLimit; ++round) {
        if (m_binding.pendingTasks() > 0) {
            m_binding.runTasks();
            continue;
        }
        if (!m_binding.needsFrame()) {
            return;
        }
        m_binding.drawFrame();
    }
    throw std::runtime_error("HeadlessHost::runUntilIdle: still busy after "
        + std::to_string(roundLimit)
        + " rounds of tasks and frames; something keeps posting tasks or requesting frames");
}

void HeadlessHost::resize(int physicalWidth, int physicalHeight)
{
    // Only the physical size changes: at scale 2, resize(800, 600) gives metrics of 800 by 600
    // physical pixels, still at scale 2.
    m_binding.setMetrics({ physicalWidth, physicalHeight, m_binding.metrics().scale });
}

void HeadlessHost::setMetrics(const ui::WindowMetrics& metrics) { m_binding.setMetrics(metrics); }

void HeadlessHost::setDesktopSettings(const ui::DesktopSettings& settings)
{
    m_binding.setDesktopSettings(settings);
}

void HeadlessHost::sendPointer(const ui::PointerEvent& event) { m_binding.dispatchPointer(event); }

void HeadlessHost::sendKey(const ui::KeyEvent& event) { m_binding.dispatchKey(event); }

void HeadlessHost::writePng(const std::string& path) const
{
    // Writes whatever the binding last drew, so a host that has not drawn yet has no frame to
    // write.
    ui::writePngFile(m_binding.surface(), path);
}

} // namespace host
