// The interface a host implements for the view layer: a wake-up, the caption, the semantics.
#pragma once

#include <memory>
#include <string>

namespace ui {

class SemanticsTree;

/// Implemented by every host (headless, X11, Win32). All calls come on the UI thread.
class WindowHost {
public:
    virtual ~WindowHost() = default;

    /// The binding has work for the loop: tasks queued (WindowBinding::runTasks) or a frame to
    /// draw (WindowBinding::needsFrame, drawFrame, then show the surface). The host's loop does
    /// it soon, never from inside this call. Called once when work arrives that the host has
    /// not been told of since it last ran the binding's tasks or drew its frame, however much
    /// arrives before then.
    virtual void wake() = 0;
    /// The window's caption, UTF-8.
    virtual void setTitle(const std::string& title) = 0;
    /// The window's semantics changed (WindowBinding::semantics() is now `tree`): called
    /// after the frame's layout, before drawFrame returns, only when the tree differs from
    /// the last one. A host without an accessibility bridge has nothing to do.
    virtual void semanticsChanged(const std::shared_ptr<const SemanticsTree>& tree) { (void)tree; }
};

} // namespace ui
