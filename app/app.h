// The application: its entry, its root view and its home page, called by every host after the
// start-up registration.
#pragma once

#include "ui/color/argb.h"
#include "ui/view/view.h"

#include <memory>
#include <string>

namespace app {

/// The colour the theme's scheme is generated from.
constexpr ui::Argb seedColor = 0xFF673AB7u;
/// The application frame's title, shown in the window caption.
constexpr const char* applicationTitle = "New Version Installer";
/// The home page's title, shown in its top bar.
constexpr const char* homePageTitle = "Шинэ хувилбар суулгагч";
/// The home page's one line.
constexpr const char* versionText = "i am version 2";

/// Hands the constant MyApp to the view layer and returns before anything is built or drawn.
/// The host must have made its window (a ui::WindowBinding) first.
void main();

/// The root of the interface: the application frame with its title, the light theme of
/// `seedColor` and the constant MyHomePage as home page. No fields; reads nothing from the
/// context, so every build returns an equal frame.
class MyApp : public ui::StatelessView {
public:
    ui::ViewRef build(ui::BuildContext& context) const override;
};

/// The home page's configuration: the title its top bar shows.
class MyHomePage : public ui::StatefulView {
public:
    explicit MyHomePage(std::string pageTitle);

    const std::string title;

    std::unique_ptr<ui::ViewState> createState() const override;
    std::string debugFacts() const override;
};

/// The one MyApp of the run, made on first use.
const std::shared_ptr<const MyApp>& myApp();
/// The one MyHomePage of the run, titled homePageTitle, made on first use.
const std::shared_ptr<const MyHomePage>& myHomePage();

} // namespace app
