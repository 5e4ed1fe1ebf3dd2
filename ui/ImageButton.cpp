#include "ui/ImageButton.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>

#include <utility>

#include "ui/StretchableImage.h"

namespace {

// The last click an image button took, for telling the second half of a double click that began on
// another button. Buttons live on the GUI thread only.
struct LastClick
{
    QPointer<const QAbstractButton> button;
    quint64 timestamp = 0;
    QPointF globalPosition;
};

LastClick &lastClick()
{
    static LastClick last;
    return last;
}

// A press that, with the last click, makes a double click as the platform counts one (same button,
// within the interval and the distance) but on another button than that click's.
bool completesAnotherButtonsDoubleClick(const QAbstractButton *button, const QMouseEvent *press)
{
    const LastClick &last = lastClick();
    if (!last.button || last.button == button || press->button() != Qt::LeftButton)
        return false;
    const QStyleHints *hints = QGuiApplication::styleHints();
    if (press->timestamp() < last.timestamp
        || press->timestamp() - last.timestamp >= quint64(hints->mouseDoubleClickInterval()))
        return false;
    const QPointF moved = press->globalPosition() - last.globalPosition;
    return qAbs(moved.x()) + qAbs(moved.y()) <= hints->mouseDoubleClickDistance();
}

} // namespace

ImageButton::ImageButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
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

void ImageButton::mousePressEvent(QMouseEvent *event)
{
    if (completesAnotherButtonsDoubleClick(this, event)) {
        m_swallowing = true;
        event->accept();
        return;
    }
    m_swallowing = false;
    QAbstractButton::mousePressEvent(event);
}

void ImageButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The platform's double-click event follows the press that completed it.
    if (m_swallowing) {
        event->accept();
        return;
    }
    mousePressEvent(event);
}

void ImageButton::mouseMoveEvent(QMouseEvent *event)
{
    if (m_swallowing) {
        event->accept();
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
}

void ImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (std::exchange(m_swallowing, false)) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && isDown() && hitButton(event->position().toPoint()))
        lastClick() = { this, event->timestamp(), event->globalPosition() };
    QAbstractButton::mouseReleaseEvent(event);
}

QSize ImageButton::sizeHint() const
{
    return QSize(80, 40);
}

void ImageButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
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
        QSizeF size = image.deviceIndependentSize();
        // A picture taller than its button (a check box in a one-line frame) is shrunk whole rather than
        // cut at its top and bottom, which left only its sides, drawn as brackets.
        if (size.height() > height() && height() > 0)
            size *= height() / size.height();
        const QRectF target(0, (height() - size.height()) / 2, size.width(), size.height());
        painter.drawPixmap(target.toRect(), image);
        textLeft = int(size.width());
    }
    if (!text().isEmpty()) {
        painter.setFont(font());
        painter.setPen(isDown() ? highlightedTitleColor() : m_titleColor);
        const QRect textRect = rect().adjusted(textLeft + m_titleLeftInset, 0, 0, 0);
        const Qt::Alignment align
            = image.isNull() && m_titleLeftInset == 0 ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
        painter.drawText(textRect, int(align), text());
    }
}
