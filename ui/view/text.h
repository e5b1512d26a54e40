// A line of text, and the default text style its subtree inherits.
#pragma once

#include "ui/text/text_style.h"
#include "ui/view/inherited_data.h"
#include "ui/view/render_view.h"

#include <optional>
#include <string>

namespace ui {

/// The style Text views below take when they have none of their own.
class DefaultTextStyle : public InheritedData {
public:
    DefaultTextStyle(const TextStyle& textStyle, ViewRef child, Key key = {});

    const TextStyle style;

    /// The style of the nearest DefaultTextStyle above (recording a dependency), or
    /// TextStyle{} when there is none.
    static TextStyle of(BuildContext& context);

    bool differsFrom(const InheritedData& old) const override;
    std::string debugFacts() const override;
};

/// One line of UTF-8 text. Without a style it takes DefaultTextStyle::of. Its box is the
/// line's width × line height, clamped to the constraints; when the text is wider than the
/// space allowed it ends in "…".
class Text : public LeafRenderView {
public:
    explicit Text(
        std::string utf8, std::optional<TextStyle> textStyle = std::nullopt, Key key = {});

    const std::string text;
    const std::optional<TextStyle> style;

    std::string debugFacts() const override;
    std::unique_ptr<RenderObject> createRender(BuildContext& context) const override;
    void updateRender(BuildContext& context, RenderObject& render) const override;

private:
    TextStyle resolveStyle(BuildContext& context) const;
};

/// "size=14 lineHeight=20 color=0xFF1D1B1E" (and letterSpacing when not 0).
std::string describeTextStyle(const TextStyle& style);

} // namespace ui
