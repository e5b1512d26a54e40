// A line of text, and the default text style its subtree inherits.
#include "ui/view/text.h"

#include "ui/format/format.h"
#include "ui/render/text_render.h"

namespace ui {

std::string describeTextStyle(const TextStyle& style)
{
    std::string facts = concat(
        "size=", formatNumber(style.fontSize), " lineHeight=", formatNumber(style.lineHeight));
    // Letter spacing is added only when it is not 0, so a style without it reads like "size=14
    // lineHeight=20 color=0xFF1D1B1E".
    if (style.letterSpacing != 0) {
        facts += concat(" letterSpacing=", formatNumber(style.letterSpacing));
    }
    return concat(facts, " color=", formatArgb(style.color));
}

DefaultTextStyle::DefaultTextStyle(const TextStyle& textStyle, ViewRef childView, Key key)
    : InheritedData(std::move(childView), std::move(key))
    , style(textStyle)
{
}

TextStyle DefaultTextStyle::of(BuildContext& context)
{
    const auto* inherited = context.depend<DefaultTextStyle>();
    return inherited ? inherited->style : TextStyle {};
}

bool DefaultTextStyle::differsFrom(const InheritedData& old) const
{
    // The static_cast does no check, so `old` must be a DefaultTextStyle. Equal styles report no
    // difference, and then no dependent has to build again.
    return style != static_cast<const DefaultTextStyle&>(old).style;
}

std::string DefaultTextStyle::debugFacts() const { return describeTextStyle(style); }

Text::Text(std::string utf8, std::optional<TextStyle> textStyle, Key key)
    : LeafRenderView(std::move(key))
    , text(std::move(utf8))
    , style(textStyle)
{
}

TextStyle Text::resolveStyle(BuildContext& context) const
{
    // An explicit style wins. Otherwise the inherited one is read through depend(), so this Text
    // builds again when the nearest DefaultTextStyle above is replaced by one with a different
    // style.
    return style ? *style : DefaultTextStyle::of(context);
}

std::string Text::debugFacts() const
{
    std::string facts = quoted(text);
    if (style) {
        facts += concat(" ", describeTextStyle(*style));
    }
    return facts;
}

std::unique_ptr<RenderObject> Text::createRender(BuildContext& context) const
{
    return std::make_unique<TextRender>(text, resolveStyle(context));
}

void Text::updateRender(BuildContext& context, RenderObject& render) const
{
    // `render` must be the TextRender that createRender made, because the static_cast does no
    // check.
    auto& line = static_cast<TextRender&>(render);
    line.setText(text);
    // The style is resolved again on every update, so a changed DefaultTextStyle above reaches a
    // Text that has no style of its own.
    line.setStyle(resolveStyle(context));
}

} // namespace ui
