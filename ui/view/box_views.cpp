// Views for boxes: filled, padded, aligned, centered and fixed-size.
#include "ui/view/box_views.h"

#include "ui/format/format.h"
#include "ui/render/align_render.h"
#include "ui/render/filled_box_render.h"
#include "ui/render/fixed_size_render.h"
#include "ui/render/padding_render.h"

namespace ui {

// The child may be null; the colour is handed to the render object when it is created and again on
// every update.
FilledBox::FilledBox(Argb fillColor, ViewRef childView, Key key)
    : SingleChildRenderView(std::move(childView), std::move(key))
    , color(fillColor)
{
}

// dumpInto prints this string after the view's name and rectangle, separated by a space.
std::string FilledBox::debugFacts() const { return concat("color=", formatArgb(color)); }

std::unique_ptr<RenderObject> FilledBox::createRender(BuildContext&) const
{
    // Only the colour is passed at creation; later changes reach the same render object through
    // updateRender.
    return std::make_unique<FilledBoxRender>(color);
}

void FilledBox::updateRender(BuildContext&, RenderObject& render) const
{
    // The cast holds because an element is only updated with a view of the same dynamic type
    // (canUpdate compares typeid), so the render object is the one createRender made here.
    static_cast<FilledBoxRender&>(render).setColor(color);
}

Padding::Padding(const Insets& paddingInsets, ViewRef childView, Key key)
    : SingleChildRenderView(std::move(childView), std::move(key))
    , insets(paddingInsets)
{
}

std::string Padding::debugFacts() const
{
    // Sides are printed in the order left, top, right, bottom, separated by commas and with no
    // spaces.
    return concat("insets=", formatNumber(insets.left), ",", formatNumber(insets.top), ",",
        formatNumber(insets.right), ",", formatNumber(insets.bottom));
}

std::unique_ptr<RenderObject> Padding::createRender(BuildContext&) const
{
    return std::make_unique<PaddingRender>(insets);
}

void Padding::updateRender(BuildContext&, RenderObject& render) const
{
    static_cast<PaddingRender&>(render).setInsets(insets);
}

Align::Align(Alignment childAlignment, ViewRef childView, Key key)
    : SingleChildRenderView(std::move(childView), std::move(key))
    , alignment(childAlignment)
{
}

std::string Align::debugFacts() const { return concat("alignment=", describeAlignment(alignment)); }

std::unique_ptr<RenderObject> Align::createRender(BuildContext&) const
{
    return std::make_unique<AlignRender>(alignment);
}

void Align::updateRender(BuildContext&, RenderObject& render) const
{
    static_cast<AlignRender&>(render).setAlignment(alignment);
}

// Center adds only a fixed alignment, and its own debugFacts is empty, so a dump shows no facts
// for it.
Center::Center(ViewRef childView, Key key)
    : Align(Alignment::center(), std::move(childView), std::move(key))
{
}

FixedSize::FixedSize(
    std::optional<double> fixedWidth, std::optional<double> fixedHeight, ViewRef childView, Key key)
    : SingleChildRenderView(std::move(childView), std::move(key))
    , width(fixedWidth)
    , height(fixedHeight)
{
}

std::string FixedSize::debugFacts() const
{
    // An unset axis adds nothing: width only gives "width=…", both give "width=… height=…", and
    // neither gives an empty string, so dumpInto appends nothing.
    std::string facts;
    if (width) {
        facts += concat("width=", formatNumber(*width));
    }
    if (height) {
        // The separating space is written only when a width fact came first.
        facts += concat(facts.empty() ? "" : " ", "height=", formatNumber(*height));
    }
    return facts;
}

std::unique_ptr<RenderObject> FixedSize::createRender(BuildContext&) const
{
    // Unset axes are passed as empty optionals; the render object decides what an axis without a
    // value means.
    return std::make_unique<FixedSizeRender>(width, height);
}

void FixedSize::updateRender(BuildContext&, RenderObject& render) const
{
    static_cast<FixedSizeRender&>(render).setSize(width, height);
}

} // namespace ui
