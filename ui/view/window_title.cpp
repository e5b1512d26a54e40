// A view that gives the window its caption.
#include "ui/view/window_title.h"

#include "ui/format/format.h"
#include "ui/view/binding_impl_p.h"
#include "ui/view/element_p.h"

namespace ui {

namespace {

// The element behind a WindowTitle: it passes its one child through as a proxy and sends the
// caption to the binding that owns it.
class WindowTitleElement final : public detail::ProxyElement {
protected:
    // Sets the caption on insertion, then builds the child through the proxy's own first build.
    void firstBuild() override
    {
        owner().setTitle(static_cast<const WindowTitle&>(view()).title);
        ProxyElement::firstBuild();
    }
    void updated(const View& old) override
    {
        const std::string& title = static_cast<const WindowTitle&>(view()).title;
        // Only a changed title calls setTitle, so an update with the same caption leaves the
        // window alone.
        if (title != static_cast<const WindowTitle&>(old).title) {
            owner().setTitle(title);
        }
    }
    const ViewRef& childOf(const View& view) const override
    {
        // Reads the child of the view passed in, not view(), so it works for the old view as well
        // as the new.
        return static_cast<const WindowTitle&>(view).child;
    }
};

} // namespace

WindowTitle::WindowTitle(std::string caption, ViewRef titledChild, Key key)
    : View(std::move(key))
    , title(std::move(caption))
    , child(std::move(titledChild))
{
}

std::string WindowTitle::debugFacts() const { return quoted(title); }

std::unique_ptr<detail::Element> WindowTitle::createElement() const
{
    return std::make_unique<WindowTitleElement>();
}

} // namespace ui
