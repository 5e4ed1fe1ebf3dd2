#include "ui/PagingScrollView.h"

#include <QMouseEvent>

#include <cmath>

PagingScrollView::PagingScrollView(QWidget *parent)
    : QWidget(parent)
    , m_content(new QWidget(this))
{
}

void PagingScrollView::setContentSize(const QSizeF &size)
{
    m_contentSize = size;
    m_content->resize(size.toSize());
}

QPointF PagingScrollView::clamped(const QPointF &offset) const
{
    return { qBound<qreal>(0, offset.x(), qMax<qreal>(0, m_contentSize.width() - width())),
        qBound<qreal>(0, offset.y(), qMax<qreal>(0, m_contentSize.height() - height())) };
}

void PagingScrollView::applyOffset(const QPointF &offset)
{
    if (offset == m_offset)
        return;
    m_offset = offset;
    m_content->move(-qRound(offset.x()), -qRound(offset.y()));
    emit didScroll();
}

void PagingScrollView::setContentOffset(const QPointF &offset, bool animated)
{
    m_animation.cancel();
    if (!animated) {
        applyOffset(offset);
        return;
    }
    const QPointF from = m_offset;
    m_animation.start(
        kScrollAnimationMs, [this, from, offset](double t) { applyOffset(from + (offset - from) * t); });
}

void PagingScrollView::scrollRectToVisible(const QRectF &rect, bool animated)
{
    QPointF target = m_offset;
    if (rect.left() < target.x())
        target.setX(rect.left());
    else if (rect.right() > target.x() + width())
        target.setX(rect.right() - width());
    if (rect.top() < target.y())
        target.setY(rect.top());
    else if (rect.bottom() > target.y() + height())
        target.setY(rect.bottom() - height());
    setContentOffset(clamped(target), animated);
}

void PagingScrollView::resizeEvent(QResizeEvent *)
{
    m_content->resize(m_contentSize.toSize());
}

void PagingScrollView::pressAt(const QPointF &point)
{
    m_animation.cancel();
    m_pressed = true;
    m_dragging = false;
    m_longPressing = false;
    m_pressPoint = point;
    m_pressOffset = m_offset;
    m_longPressTimer.start(kLongPressMs, [this] {
        m_longPressing = true;
        emit longPressBegan();
    });
}

void PagingScrollView::moveTo(const QPointF &point)
{
    if (!m_pressed)
        return;
    const QPointF delta = point - m_pressPoint;
    if (!m_dragging && !m_longPressing && qAbs(delta.x()) + qAbs(delta.y()) >= kDragSlop) {
        m_dragging = true;
        m_longPressTimer.cancel();
    }
    if (m_dragging)
        applyOffset(clamped(m_pressOffset - delta));
}

void PagingScrollView::releaseAt(const QPointF &point)
{
    if (!m_pressed)
        return;
    m_pressed = false;
    m_longPressTimer.cancel();
    if (m_longPressing) {
        m_longPressing = false;
        emit longPressEnded();
        emit touchEnded();
    } else if (m_dragging) {
        m_dragging = false;
        // The strip settles on the nearest whole page, as a paging scroll view decelerates.
        const QPointF page(qMax(1, width()), qMax(1, height()));
        const QPointF target = clamped(QPointF(
            std::round(m_offset.x() / page.x()) * page.x(), std::round(m_offset.y() / page.y()) * page.y()));
        const bool willDecelerate = target != m_offset;
        emit didEndDragging(willDecelerate);
        if (willDecelerate) {
            const QPointF from = m_offset;
            m_animation.start(
                kScrollAnimationMs,
                [this, from, target](double t) { applyOffset(from + (target - from) * t); },
                [this] { emit didEndDecelerating(); });
        }
    } else {
        emit tapped(point + m_offset);
        emit touchEnded();
    }
}

void PagingScrollView::mousePressEvent(QMouseEvent *event)
{
    pressAt(event->position());
}

void PagingScrollView::mouseMoveEvent(QMouseEvent *event)
{
    moveTo(event->position());
}

void PagingScrollView::mouseReleaseEvent(QMouseEvent *event)
{
    releaseAt(event->position());
}
