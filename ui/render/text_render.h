// A single line of text as a box.
#pragma once

#include "ui/render/render_object.h"
#include "ui/text/text_line.h"

#include <string>

namespace ui {

/// One line of text in a style. Its box is the line's width × line height, clamped to the
/// constraints; a line wider than the maximum width is cut and ends in "…". It paints at the
/// box's top-left, clipped to the box.
class TextRender : public RenderObject {
public:
    TextRender(std::string text, const TextStyle& style);

    const std::string& text() const { return m_text; }
    const TextStyle& style() const { return m_style; }
    void setText(std::string text);
    void setStyle(const TextStyle& style);
    /// The line as last laid out.
    const TextLine& line() const { return m_line; }

    void paint(PaintContext& context, Offset offset) const override;
    std::string debugName() const override { return "Text"; }
    std::string debugFacts() const override;

protected:
    Size performLayout(const BoxConstraints& constraints) override;

private:
    std::string m_text;
    TextStyle m_style;
    TextLine m_line;
    double m_lineMaxWidth = -1.0;
    bool m_lineValid = false;
};

} // namespace ui
