#include "ui/MutableColoredLabel.h"

#include <QPainter>

#include "ui/TextFrame.h"

MutableColoredLabel::MutableColoredLabel(QWidget *parent)
    : QLabel(parent)
{
}

AttributedString MutableColoredLabel::illuminatedString(const QString &text, const QFont &font) const
{
    AttributedString result(text);
    if (m_stringColor.isValid())
        result.setTextColor(m_stringColor);
    if (m_keywordColor.isValid())
        result.setTextColor(m_keywordColor, { 2, 2 }); // cut to the text when it is shorter
    result.setFont(font);
    return result;
}

void MutableColoredLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    // The coloured line goes over the label's own first line.
    QPainter painter(this);
    const TextFrame frame(illuminatedString(text(), font()), QRectF(0, 0, width(), height()));
    frame.draw(&painter, height());
}
