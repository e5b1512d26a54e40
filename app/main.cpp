// The application: its entry, the application frame and the home page.
#include "app/app.h"
#include "ui/material/application_frame.h"
#include "ui/material/page.h"
#include "ui/material/theme.h"
#include "ui/material/top_bar.h"
#include "ui/view/box_views.h"
#include "ui/view/column.h"
#include "ui/view/run_application.h"
#include "ui/view/text.h"

namespace app {

namespace {

/// The line every build of the page shares, in the theme's default text style.
const ui::ViewRef& versionLine()
{
    static const ui::ViewRef line = ui::make<ui::Text>(versionText);
    return line;
}

/// The home page's state: nothing of its own beyond the configuration it is attached to.
class MyHomePageState : public ui::ViewState {
public:
    ui::ViewRef build(ui::BuildContext& context) override
    {
        const ui::ColorScheme& scheme = ui::themeOf(context).colorScheme;
        const ui::Argb barColor = scheme.inversePrimary.value_or(scheme.onPrimary);
        const MyHomePage& page = viewAs<MyHomePage>();
        return ui::make<ui::Page>(ui::make<ui::TopBar>(ui::make<ui::Text>(page.title), barColor),
            ui::make<ui::Center>(ui::make<ui::Column>(
                ui::ViewList { versionLine() }, ui::MainAxisAlignment::SpaceEvenly)));
    }
};

} // namespace

MyHomePage::MyHomePage(std::string pageTitle)
    : title(std::move(pageTitle))
{
}

std::unique_ptr<ui::ViewState> MyHomePage::createState() const
{
    return std::make_unique<MyHomePageState>();
}

std::string MyHomePage::debugFacts() const { return "title=\"" + title + "\""; }

ui::ViewRef MyApp::build(ui::BuildContext&) const
{
    return ui::make<ui::ApplicationFrame>(ui::ApplicationFrameSettings {
        .title = applicationTitle,
        .theme = ui::Theme::fromSeed(seedColor),
        .darkTheme = std::nullopt,
        .highContrastTheme = std::nullopt,
        .highContrastDarkTheme = std::nullopt,
        .home = myHomePage(),
        .supportedLocales = { "en-US" },
    });
}

const std::shared_ptr<const MyApp>& myApp()
{
    static const auto root = ui::make<MyApp>();
    return root;
}

const std::shared_ptr<const MyHomePage>& myHomePage()
{
    static const auto page = ui::make<MyHomePage>(homePageTitle);
    return page;
}

void main() { ui::runApplication(myApp()); }

} // namespace app
