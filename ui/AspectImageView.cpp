#include "ui/AspectImageView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QTransform>

namespace {
// A press that moved further than this is a drag, not a tap.
constexpr qreal kTapSlop = 10;
} // namespace

AspectImageView::AspectImageView(QWidget *parent)
    : QWidget(parent)
{
}

void AspectImageView::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    update();
}

void AspectImageView::setContentMode(int mode)
{
    m_contentMode = mode;
    update();
}

void AspectImageView::setBackground(const QColor &color)
{
    m_background = color;
    update();
}

void AspectImageView::setCornerRadius(qreal radius)
{
    m_cornerRadius = radius;
    update();
}

void AspectImageView::setLayer(const QPointF &position, const QSizeF &bounds, qreal degrees)
{
    m_position = position;
    m_bounds = bounds;
    m_degrees = degrees;
    const QRectF turned = QTransform().rotate(degrees).mapRect(QRectF(QPointF(0, 0), bounds));
    const QRectF frame(position - QPointF(turned.width() / 2, turned.height() / 2), turned.size());
    m_layerFrame = frame.toRect();
    setGeometry(m_layerFrame);
    update();
}

void AspectImageView::resizeEvent(QResizeEvent *)
{
    // A frame set from outside is a plain, unturned frame; a late resize event of the layer's own
    // frame (a widget not yet shown gets it at show time) changes nothing.
    if (geometry() == m_layerFrame)
        return;
    m_position = QRectF(geometry()).center();
    m_bounds = size();
    m_degrees = 0;
}

AspectImageView::Look AspectImageView::look() const
{
    return { size(), devicePixelRatioF(), m_pixmap.cacheKey(), m_contentMode, m_background, m_cornerRadius,
        m_bounds, m_degrees };
}

void AspectImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Look now = look();
    if (m_painted.isNull() || now != m_paintedLook) {
        if (now != m_lastLook && !m_lastLook.size.isEmpty()) {
            // Changing from paint to paint: kept, it would be drawn twice at every paint.
            m_lastLook = now;
            m_painted = QPixmap();
            draw(painter);
            return;
        }
        m_painted = QPixmap((QSizeF(now.size) * now.ratio).toSize());
        m_painted.setDevicePixelRatio(now.ratio);
        m_painted.fill(Qt::transparent);
        QPainter offscreen(&m_painted);
        draw(offscreen);
        m_paintedLook = now;
    }
    m_lastLook = now;
    painter.drawPixmap(0, 0, m_painted);
}

void AspectImageView::draw(QPainter &painter) const
{
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    painter.rotate(m_degrees);
    const QSizeF bounds = m_bounds.isEmpty() ? QSizeF(size()) : m_bounds;
    const QRectF box(QPointF(-bounds.width() / 2, -bounds.height() / 2), bounds);
    if (m_cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, m_cornerRadius, m_cornerRadius);
        painter.setClipPath(clip);
    }
    if (m_background.isValid())
        painter.fillRect(box, m_background);
    if (m_pixmap.isNull())
        return;
    QSizeF drawn = bounds;
    if (m_contentMode == ScaleAspectFit || m_contentMode == ScaleAspectFill) {
        drawn = QSizeF(m_pixmap.size()) / m_pixmap.devicePixelRatio();
        drawn.scale(
            bounds, m_contentMode == ScaleAspectFit ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    }
    painter.setClipRect(box, Qt::IntersectClip);
    painter.drawPixmap(
        QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), m_pixmap, QRectF(m_pixmap.rect()));
}

int AspectImageView::doubleTapIntervalMs()
{
    return QGuiApplication::styleHints()->mouseDoubleClickInterval();
}

void AspectImageView::mousePressEvent(QMouseEvent *event)
{
    if (!m_tapEnabled) {
        event->ignore();
        return;
    }
    m_pressed = true;
    m_dragged = false;
    // In screen coordinates: a drag may move this view under the pointer (a zoomed picture follows
    // the drag), so its own coordinates would show no movement at all.
    m_pressPoint = event->globalPosition();
}

void AspectImageView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_tapEnabled) {
        event->ignore();
        return;
    }
    const QPointF moved = event->globalPosition() - m_pressPoint;
    if (m_pressed && qAbs(moved.x()) + qAbs(moved.y()) >= kTapSlop)
        m_dragged = true;
}

void AspectImageView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tapEnabled) {
        event->ignore();
        return;
    }
    const QPointF moved = event->globalPosition() - m_pressPoint;
    const bool tap = m_pressed && !m_dragged && rect().contains(event->position().toPoint())
        && qAbs(moved.x()) + qAbs(moved.y()) < kTapSlop;
    m_pressed = false;
    m_dragged = false;
    if (!tap)
        return;
    if (m_doubleTapEnabled)
        m_singleTapTimer.start(doubleTapIntervalMs(), [this] { emit tapped(); });
    else
        emit tapped();
}

void AspectImageView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_tapEnabled || !m_doubleTapEnabled) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // The release that follows belongs to the double tap.
    m_singleTapTimer.cancel();
    m_pressed = false;
    emit doubleTapped(event->position());
}
