/*
 * Paints the picture for the current state stretched over the whole button, then the title on top,
 * and repaints whenever pictures or colours are replaced.
 */
#include "ui/PictureButton.h"

#include <QPainter>

PictureButton::PictureButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void PictureButton::setPictures(const QPixmap &normal, const QPixmap &highlighted)
{
    m_normal = normal;
    m_highlighted = highlighted;
    update();
}

void PictureButton::setTitleColors(const QColor &normal, const QColor &highlighted)
{
    m_normalColor = normal;
    m_highlightedColor = highlighted;
    update();
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool pressed = isDown();
    // Without a pressed picture the normal one stays while the button is held, so only the title's
    // colour can show the press.
    const QPixmap &picture = pressed && !m_highlighted.isNull() ? m_highlighted : m_normal;
    if (!picture.isNull())
        painter.drawPixmap(rect(), picture);
    if (!text().isEmpty()) {
        painter.setPen(pressed ? m_highlightedColor : m_normalColor);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}
