// The small top bar.
#include "ui/material/top_bar.h"

#include "ui/material/theme.h"
#include "ui/view/box_views.h"
#include "ui/view/semantics.h"
#include "ui/view/text.h"

#include <algorithm>
#include <cassert>

namespace ui {

TopBar::TopBar(ViewRef titleView, std::optional<Argb> background, Key key)
    : StatelessView(std::move(key))
    , title(std::move(titleView))
    , backgroundColor(background)
{
    assert(title && "a top bar needs a title");
}

ViewRef TopBar::build(BuildContext& context) const
{
    const Theme& theme = themeOf(context);
    const TopBarDefaults& bar = theme.topBar;
    // The bar keeps its height at any text size: a title whose line would be taller is centred
    // in a line as tall as the bar.
    TextStyle titleStyle = theme.typeScale.titleLarge;
    titleStyle.lineHeight = std::min(titleStyle.lineHeight, bar.height);
    return make<FixedSize>(std::nullopt, bar.height,
        make<FilledBox>(backgroundColor.value_or(theme.colorScheme.surface),
            make<Padding>(Insets { bar.titleStartPadding, 0, bar.titleEndPadding, 0 },
                make<Align>(Alignment::centerLeft(),
                    make<Semantics>(SemanticsProperties::heading(1),
                        make<DefaultTextStyle>(titleStyle, title))))));
}

} // namespace ui
