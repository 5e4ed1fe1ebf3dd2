/*
 * Paints a button in layers: fill colour, background picture, then the on or off picture and the
 * title. The setters only store a value and ask for a repaint; paintEvent reads the pressed,
 * checked and text state that QAbstractButton keeps and picks the variants afresh each time. A
 * null pixmap or an invalid colour leaves its layer out or falls back to the normal variant.
 */
#include "ui/ImageButton.h"

#include <QPainter>

#include "ui/DoubleClickGuard.h"
#include "ui/StretchableImage.h"

ImageButton::ImageButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    doubleclickguard::install();
}

void ImageButton::setBackgroundImages(const QPixmap &normal, const QPixmap &highlighted, bool stretch)
{
    m_background = normal;
    m_backgroundHighlighted = highlighted;
    m_stretch = stretch;
    update();
}

void ImageButton::setImages(const QPixmap &off, const QPixmap &on)
{
    m_imageOff = off;
    m_imageOn = on;
    update();
}

void ImageButton::setTitleColor(const QColor &color)
{
    m_titleColor = color;
    update();
}

void ImageButton::setHighlightedTitleColor(const QColor &color)
{
    m_titleColorHighlighted = color;
    update();
}

void ImageButton::setFillColor(const QColor &color)
{
    m_fillColor = color;
    update();
}

QSize ImageButton::sizeHint() const
{
    return QSize(80, 40);
}

void ImageButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // An invalid colour, the default, means no fill. While pressed the fill's brightness is
    // divided by 1.15.
    if (m_fillColor.isValid())
        painter.fillRect(rect(), isDown() ? m_fillColor.darker(115) : m_fillColor);
    const QPixmap &bg
        = isDown() && !m_backgroundHighlighted.isNull() ? m_backgroundHighlighted : m_background;
    if (!bg.isNull()) {
        if (m_stretch)
            StretchableImage::draw(painter, rect(), bg);
        else
            painter.drawPixmap(rect(), bg);
    }
    int textLeft = 0;
    const QPixmap &image = isChecked() && !m_imageOn.isNull() ? m_imageOn : m_imageOff;
    if (!image.isNull()) {
        // The size in layout units: a pixmap 40 pixels wide with a device pixel ratio of 2 takes
        // 20 units here.
        QSizeF size = image.deviceIndependentSize();
        // A picture taller than its button (a check box in a one-line frame) is shrunk whole rather than
        // cut at its top and bottom, which left only its sides, drawn as brackets.
        if (size.height() > height() && height() > 0)
            size *= height() / size.height();
        // Flush left and centred vertically. A 40 by 40 picture in a button 20 high is halved to
        // 20 by 20, and the title then starts at 20.
        const QRectF target(0, (height() - size.height()) / 2, size.width(), size.height());
        painter.drawPixmap(target.toRect(), image);
        textLeft = int(size.width());
    }
    if (!text().isEmpty()) {
        painter.setFont(font());
        painter.setPen(isDown() ? highlightedTitleColor() : m_titleColor);
        const QRect textRect = rect().adjusted(textLeft + m_titleLeftInset, 0, 0, 0);
        // The title is centred only when nothing stands before it; a picture or an inset makes it
        // start at the left, after both.
        const Qt::Alignment align
            = image.isNull() && m_titleLeftInset == 0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
        painter.drawText(textRect, int(align), text());
    }
}
