// The page layout: a top bar above a body.
#pragma once

#include "ui/view/view.h"

namespace ui {

/// A top bar at the top, as tall as it asks, and the body in all the space below it on the
/// theme's surface colour. Nothing else: no floating button, drawers, bottom bar or sheet.
class Page : public StatelessView {
public:
    Page(ViewRef topBarView, ViewRef bodyView, Key key = {});

    const ViewRef topBar;
    const ViewRef body;

    ViewRef build(BuildContext& context) const override;
};

} // namespace ui
