// The interface a host implements for the view layer: its task queue, frames and caption.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace ui {

class SemanticsTree;

/// Implemented by every host (headless, X11, Win32). All calls come on the UI thread.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    /// Queues `task` to run later on the UI thread, after the tasks queued before it. The host
    /// runs it from its event loop, never from inside this call.
    virtual void postTask(std::function<void()> task) = 0;
    /// The view layer has a frame to draw: the host calls WindowBinding::drawFrame soon (once,
    /// however often this is called before then) and shows the surface it returns.
    virtual void requestFrame() = 0;
    /// The window's caption, UTF-8.
    virtual void setTitle(const std::string& title) = 0;
    /// The window's semantics changed (WindowBinding::semantics() is now `tree`): called
    /// after the frame's layout, before drawFrame returns, only when the tree differs from
    /// the last one. A host without an accessibility bridge has nothing to do.
    virtual void semanticsChanged(const std::shared_ptr<const SemanticsTree>& tree) { (void)tree; }
};

} // namespace ui
