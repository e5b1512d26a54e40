// The window's UI Automation provider: the semantics tree as a fragment of elements, every call
// served on the UI thread.
#pragma once

#include "host/win32/uia_api.h"

#include <functional>
#include <memory>
#include <optional>
#include <windows.h>

namespace ui {
class SemanticsTree;
}

namespace host {

/// Sent to the window by a provider called on another thread: lParam names the call waiting
/// there. The window passes it to UiaBridge::serveCall.
constexpr UINT uiaCallMessage = WM_APP + 2;

namespace detail {
struct UiaState;
}

/// Answers UI Automation for one window from the semantics tree it was given last: one
/// element a node (the root is the window), with the node's role, name, heading level, flags
/// and rectangle. Lives on the UI thread. The elements handed out may outlive it and the
/// window; they answer UIA_E_ELEMENTNOTAVAILABLE once it is gone, as do elements of nodes no
/// longer in the tree. Reads the tree only: it holds no knowledge of the page.
class UiaBridge {
public:
    /// `scale`: the window's physical pixels per logical pixel now (DPI ÷ 96).
    UiaBridge(HWND window, std::function<double()> scale);
    /// Disconnects, if WM_DESTROY has not.
    ~UiaBridge();
    UiaBridge(const UiaBridge&) = delete;
    UiaBridge& operator=(const UiaBridge&) = delete;

    /// The tree later calls answer from. Elements of nodes that are not in it are disconnected.
    void setTree(std::shared_ptr<const ui::SemanticsTree> tree);
    /// WM_GETOBJECT: the root element passed to UiaReturnRawElementProvider with wParam and
    /// lParam as they came, loading UI Automation on the first call. Nothing (for
    /// DefWindowProcW) before the first tree, after disconnect(), or when UI Automation cannot
    /// be loaded.
    std::optional<LRESULT> answerGetObject(WPARAM wParam, LPARAM lParam);
    /// uiaCallMessage: runs the call `lParam` names, if it is still waiting; 1 if it ran.
    LRESULT serveCall(LPARAM lParam);
    /// WM_DESTROY: withdraws the provider from the window and disconnects every element handed
    /// out. Later calls answer UIA_E_ELEMENTNOTAVAILABLE. Safe to call twice.
    void disconnect();

    /// The root element, as WM_GETOBJECT hands it out (for tests, which call it directly);
    /// null when answerGetObject would give nothing.
    uia::ComRef<IRawElementProviderSimple> root();

private:
    std::shared_ptr<detail::UiaState> m_state;
};

} // namespace host
