/*
 * Paints the whole button itself: first the background picture for the current state, then the
 * title over it. Setters store the new look and request a repaint.
 */
#include "ui/StretchImageButton.h"

#include <QPainter>
#include <qdrawutil.h>

StretchImageButton::StretchImageButton(QWidget *parent)
    : QAbstractButton(parent)
{
}

void StretchImageButton::setBackgroundImages(const QPixmap &normal, const QPixmap &highlighted)
{
    m_normal = normal;
    m_highlighted = highlighted;
    update();
}

void StretchImageButton::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    update();
}

void StretchImageButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Without a pressed picture the normal one stays while the button is held.
    const QPixmap &picture = isDown() && !m_highlighted.isNull() ? m_highlighted : m_normal;
    if (!picture.isNull()) {
        // Stretched from the centre: the caps are the picture's halves less one point.
        const QSize points = picture.size() / picture.devicePixelRatio();
        // A 40 by 30 picture at ratio 1 gets caps of 19 and 14, which leaves a strip 2 wide and 2
        // high to stretch.
        const QMargins caps(
            points.width() / 2 - 1, points.height() / 2 - 1, points.width() / 2 - 1, points.height() / 2 - 1);
        qDrawBorderPixmap(&painter, rect(), caps, picture);
    }
    painter.setPen(m_titleColor);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
