/*
 * Replaces the stock label painting: the text, font, colour and line spacing are packed into an
 * AttributedString and laid out afresh on each paint, so the setters need no more than a repaint
 * request.
 */
#include "ui/TextLayoutLabel.h"

#include <QPainter>

#include "ui/TextFrame.h"

TextLayoutLabel::TextLayoutLabel(QWidget *parent)
    : QLabel(parent)
{
    setLinesSpacing(5);
}

void TextLayoutLabel::setLinesSpacing(int spacing)
{
    m_linesSpacing = spacing;
    update();
}

void TextLayoutLabel::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

AttributedString TextLayoutLabel::layoutText() const
{
    AttributedString result(text());
    result.setFont(font());
    result.setTextColor(m_textColor);
    // Only the line spacing is set; alignment and wrapping stay the engine's defaults.
    ParagraphStyle style;
    style.lineSpacing = float(m_linesSpacing);
    result.setParagraphStyle(style, result.wholeRange());
    return result;
}

void TextLayoutLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The path is the whole widget; a line that does not fit wholly in it is left out.
    const TextFrame frame(layoutText(), QRectF(0, 0, width(), height()));
    frame.draw(&painter, height());
}
