/*
 * Shows part of a content widget at an offset and turns a press, its moves and its release into a
 * tap, a long press or a drag that settles on a page. The mouse handlers only forward to pressAt,
 * moveTo and releaseAt. Offset changes from drags, animations and callers all end in applyOffset,
 * which moves the content and emits didScroll. A press starts the long-press timer: leaving the
 * slop first cancels it and begins a drag, while a timer that fires first rules out a drag until
 * the next press.
 */
#include "ui/PagingScrollView.h"

#include <QMouseEvent>
#include <QResizeEvent>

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
    // Content smaller than the view would give a negative upper limit; qMax turns that into 0, so
    // the offset stays at 0 on that axis.
    return { qBound<qreal>(0, offset.x(), qMax<qreal>(0, m_contentSize.width() - width())),
        qBound<qreal>(0, offset.y(), qMax<qreal>(0, m_contentSize.height() - height())) };
}

QPointF PagingScrollView::pageSize() const
{
    // At least 1 each way, because nearestPage divides by these values and the view may still have
    // no size.
    return { qreal(qMax(1, width())), qreal(qMax(1, height())) };
}

QPointF PagingScrollView::nearestPage(const QPointF &offset) const
{
    const QPointF page = pageSize();
    // With pages 320 wide, offset 500 is 1.56 pages, rounds to 2 and gives 640.
    return { std::round(offset.x() / page.x()) * page.x(), std::round(offset.y() / page.y()) * page.y() };
}

QPointF PagingScrollView::withinDragBand(const QPointF &offset) const
{
    const QPointF page = pageSize();
    return { qBound(m_dragPage.x() - page.x(), offset.x(), m_dragPage.x() + page.x()),
        qBound(m_dragPage.y() - page.y(), offset.y(), m_dragPage.y() + page.y()) };
}

void PagingScrollView::applyOffset(const QPointF &offset)
{
    // An unchanged offset emits nothing and does not count as movement, so m_movedInDrag stays
    // false for a drag held against the content's edge.
    if (offset == m_offset)
        return;
    m_offset = offset;
    if (m_dragging)
        m_movedInDrag = true;
    m_content->move(-qRound(offset.x()), -qRound(offset.y()));
    emit didScroll();
}

void PagingScrollView::setContentOffset(const QPointF &offset, bool animated)
{
    m_animation.cancel();
    if (!animated) {
        // The drag's running offset and its starting page shift by the same jump as the content.
        // If an owner moves the offset from 640 to 320, both drop by 320, and the next pointer
        // step continues from there instead of jumping back.
        if (m_dragging) {
            const QPointF shift = offset - m_offset;
            m_dragOffset += shift;
            m_dragPage += shift;
        }
        applyOffset(offset);
        return;
    }
    const QPointF from = m_offset;
    m_animation.start(
        kScrollAnimationMs, [this, from, offset](double t) { applyOffset(from + (offset - from) * t); });
}

void PagingScrollView::scrollRectToVisible(const QRectF &rect, bool animated)
{
    // Each axis moves only as far as needed: in a view 320 wide at offset 0, a rect from 300 to
    // 400 gives 80. A rect already in view leaves the target unchanged.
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
    m_movedInDrag = false;
    m_pressPoint = point;
    m_lastPoint = point;
    m_longPressTimer.start(kLongPressMs, [this] {
        m_longPressing = true;
        emit longPressBegan();
    });
}

void PagingScrollView::moveTo(const QPointF &point)
{
    if (!m_pressed)
        return;
    const QPointF fromPress = point - m_pressPoint;
    // The distance is the sum of both axes, so 6 across and 4 down reach the slop of 10.
    // m_lastPoint is still the press point here, so the first drag step includes the distance
    // covered within the slop.
    if (!m_dragging && !m_longPressing && qAbs(fromPress.x()) + qAbs(fromPress.y()) >= kDragSlop) {
        m_dragging = true;
        m_longPressTimer.cancel();
        m_dragOffset = m_offset;
        m_dragPage = nearestPage(m_offset);
    }
    if (!m_dragging)
        return;
    // Moved by the pointer's steps rather than from the press, so an owner's re-centring holds.
    m_dragOffset -= point - m_lastPoint;
    m_lastPoint = point;
    // Only the applied offset is limited. m_dragOffset keeps the pointer's full travel, so after
    // overshooting a limit the pointer must come back by the same amount before the content moves
    // again.
    applyOffset(clamped(withinDragBand(m_dragOffset)));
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
        // Cleared before the signal and the settling animation, so that offsets applied from then
        // on are not taken for part of the drag.
        m_dragging = false;
        // The strip settles on the nearest whole page within one page of where the drag began, as a
        // paging scroll view decelerates. A drag that moved the content always settles, even when it
        // let go exactly on a page.
        const QPointF target = clamped(withinDragBand(nearestPage(m_offset)));
        const bool willDecelerate = m_movedInDrag;
        emit didEndDragging(willDecelerate);
        if (willDecelerate) {
            const QPointF from = m_offset;
            m_animation.start(
                kScrollAnimationMs,
                [this, from, target](double t) { applyOffset(from + (target - from) * t); },
                [this] { emit didEndDecelerating(); });
        }
    } else {
        // Adding the offset turns the view's point into a point of the content.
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
