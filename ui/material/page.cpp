// The page layout.
#include "ui/material/page.h"

#include "ui/material/theme.h"
#include "ui/view/box_views.h"
#include "ui/view/column.h"

#include <cassert>

namespace ui {

// The asserts only check in debug builds; with NDEBUG a null top bar or body is passed on to the
// Column as it is.
Page::Page(ViewRef topBarView, ViewRef bodyView, Key key)
    : StatelessView(std::move(key))
    , topBar(std::move(topBarView))
    , body(std::move(bodyView))
{
    assert(topBar && body && "a page needs a top bar and a body");
}

ViewRef Page::build(BuildContext& context) const
{
    // Reading the theme through themeOf also makes this page build again whenever the provided
    // theme changes.
    const Theme& theme = themeOf(context);
    // The Flex with factor 1.0 gives the surface-filled body the height the top bar leaves, and
    // Stretch makes both children as wide as the column.
    return make<Column>(
        ViewList {
            topBar,
            make<Flex>(1.0, make<FilledBox>(theme.colorScheme.surface, body)),
        },
        MainAxisAlignment::Start, CrossAxisAlignment::Stretch);
}

} // namespace ui
