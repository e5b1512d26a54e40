// A single line of text as a box.
#include "ui/render/text_render.h"

#include "ui/format/format.h"

namespace ui {

TextRender::TextRender(std::string text, const TextStyle& style)
    : m_text(std::move(text))
    , m_style(style)
{
}

void TextRender::setText(std::string text)
{
    if (text == m_text) {
        return;
    }
    m_text = std::move(text);
    // Clearing the flag forces a new line at the next layout even when the maximum width is
    // unchanged.
    m_lineValid = false;
    markNeedsLayout();
}

void TextRender::setStyle(const TextStyle& style)
{
    if (style == m_style) {
        return;
    }
    m_style = style;
    m_lineValid = false;
    markNeedsLayout();
}

Size TextRender::performLayout(const BoxConstraints& constraints)
{
    // A new maximum width only changes the line when it cuts it now or cut it before.
    const bool fitsBoth
        = m_lineValid && !m_line.ellipsized() && m_line.width() <= constraints.maxWidth;
    // The line is kept when it is neither cut nor wider than the new maximum, or when the maximum
    // is the same as before. For example, a 120-wide line laid out under max 200 stays under max
    // 150, is laid out again under max 100, and a line cut at max 100 is laid out again under max
    // 300 so it can show more.
    if (!fitsBoth && (!m_lineValid || constraints.maxWidth != m_lineMaxWidth)) {
        m_line = TextLine::layout(m_text, m_style, constraints.maxWidth);
        // This records the maximum the line was made for, which the comparison above checks
        // against.
        m_lineMaxWidth = constraints.maxWidth;
        m_lineValid = true;
    }
    // layout() clamps this size to the constraints, so the box can end up smaller than the line.
    return { m_line.width(), m_line.height() };
}

void TextRender::paint(PaintContext& context, Offset offset) const
{
    // The clip keeps the line inside the snapped box, which matters when the box was clamped
    // smaller than the line; every pushClip here is matched by the popClip below.
    context.canvas.pushClip(context.snap({ offset.x, offset.y, size().width, size().height }));
    m_line.paint(context.canvas, offset.x, offset.y, context.scale);
    context.canvas.popClip();
}

std::string TextRender::debugFacts() const
{
    // The quoted text comes from the last laid-out line rather than from m_text.
    std::string facts = concat(quoted(m_line.text()), " size=", formatNumber(m_style.fontSize),
        " lineHeight=", formatNumber(m_style.lineHeight));
    if (m_style.letterSpacing != 0) {
        facts += concat(" letterSpacing=", formatNumber(m_style.letterSpacing));
    }
    facts += concat(" color=", formatArgb(m_style.color));
    if (m_line.ellipsized()) {
        facts += " ellipsized";
    }
    return facts;
}

} // namespace ui
