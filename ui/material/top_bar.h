// The small top bar of Material Design 3: a title on a coloured strip.
#pragma once

#include "ui/color/argb.h"
#include "ui/view/view.h"

#include <optional>

namespace ui {

/// A bar the theme's top-bar height tall (64) and as wide as allowed, with elevation 0. Its
/// title sits the start padding (16) from the start edge, centered vertically, in titleLarge
/// and on-surface; a title too long for the bar ends in an ellipsis. The background is
/// `backgroundColor`, or the theme's surface when none is given. To assistive technology the
/// title is a heading of level 1; the bar itself is no node.
class TopBar : public StatelessView {
public:
    explicit TopBar(ViewRef titleView, std::optional<Argb> background = std::nullopt, Key key = {});

    const ViewRef title;
    const std::optional<Argb> backgroundColor;

    ViewRef build(BuildContext& context) const override;
};

} // namespace ui
