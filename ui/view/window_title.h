// A view that gives the window its caption.
#pragma once

#include "ui/view/view.h"

#include <string>

namespace ui {

/// Shows `child` and sets the window's caption (WindowHost::setTitle) to `title` when it is
/// inserted and whenever it is updated with a different title. If several are shown, the one
/// inserted or changed last wins.
class WindowTitle : public View {
public:
    WindowTitle(std::string caption, ViewRef child, Key key = {});

    const std::string title;
    const ViewRef child;

    std::string debugFacts() const override;
    std::unique_ptr<detail::Element> createElement() const override;
};

} // namespace ui
