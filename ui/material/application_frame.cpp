// The application frame.
#include "ui/material/application_frame.h"

#include "ui/view/run_application.h"
#include "ui/view/text.h"
#include "ui/view/window_title.h"

#include <cassert>

namespace ui {

ApplicationFrame::ApplicationFrame(ApplicationFrameSettings frameSettings, Key key)
    : StatelessView(std::move(key))
    , settings(std::move(frameSettings))
{
    assert(settings.home && "an application frame needs a home page");
}

const Theme& ApplicationFrame::themeFor(Appearance appearance) const
{
    if (appearance == Appearance::Dark && settings.darkTheme)
        return *settings.darkTheme;
    return settings.theme;
}

ViewRef ApplicationFrame::build(BuildContext& context) const
{
    // Only the desktop's settings matter here (a resize builds nothing of this); the desktop
    // tells no high-contrast setting, so the high-contrast themes are kept but not chosen. The
    // desktop's text size scales the type scale alone: the layout keeps its sizes.
    const DesktopSettings& desktop = desktopSettingsOf(context);
    Theme theme = themeFor(desktop.appearance);
    theme.typeScale = theme.typeScale.scaled(desktop.textScale);
    return make<WindowTitle>(settings.title,
        make<ThemeProvider>(
            theme, make<DefaultTextStyle>(theme.defaultTextStyle(), settings.home)));
}

std::string ApplicationFrame::debugFacts() const { return "title=\"" + settings.title + "\""; }

} // namespace ui
