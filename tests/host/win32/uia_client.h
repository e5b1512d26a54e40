// A UI Automation client for the tests: a window's elements walked as a screen reader walks them.
#pragma once

#include <string>
#include <windows.h>

namespace ui {
class SemanticsTree;
}

namespace host::test {

/// Walks `window`'s elements with UI Automation's client functions (UiaNodeFromHandle, then
/// UiaNavigate to the first child and the next sibling, UiaGetPropertyValue), depth first.
/// One line an element, two spaces of indent a level:
/// `Text "Title" heading=1 focusable=no content=yes` (control type, name, heading level,
/// keyboard focusable, content element). Throws std::runtime_error naming the call that failed.
/// Call it on a thread other than the window's while that thread handles messages.
std::string walkThroughUiAutomation(HWND window);

/// A window's element held the way a client holds it, across whatever happens to the window.
class HeldElement {
public:
    /// UiaNodeFromHandle; throws std::runtime_error if it fails.
    explicit HeldElement(HWND window);
    ~HeldElement();
    HeldElement(const HeldElement&) = delete;
    HeldElement& operator=(const HeldElement&) = delete;

    /// What UiaGetPropertyValue(UIA_NamePropertyId) returns now.
    HRESULT readName() const;

private:
    struct UiaNodeHandle* m_node = nullptr;
};

/// What walkThroughUiAutomation finds for a window that shows `tree`.
std::string expectedWalk(const ui::SemanticsTree& tree);

/// From now on an exception nothing handles (Wine raises one for every function it does not
/// implement, then waits for a debugger) prints what and where on standard error and ends the
/// process with exit code 3, instead of leaving it hanging.
void exitOnUnhandledException();

} // namespace host::test
