#pragma once

#include <QWidget>

#include "platform/TimerSource.h"
#include "ui/FrameAnimation.h"

// A scroll view of pages for the carousels: a content widget moved by a content offset, dragged with
// the mouse and settling on whole pages. One drag turns at most one page, however far the pointer goes,
// and an owner that moves the content during a drag (an endless carousel re-centring itself) moves the
// drag with it. Reports scrolling, drags, settling, taps and long presses.
class PagingScrollView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kScrollAnimationMs = 300;
    static constexpr int kLongPressMs = 500;
    static constexpr int kDragSlop = 10;

    explicit PagingScrollView(QWidget *parent = nullptr);

    QWidget *contentView() const { return m_content; }
    QSizeF contentSize() const { return m_contentSize; }
    void setContentSize(const QSizeF &size);
    QPointF contentOffset() const { return m_offset; }
    // An offset set without animation stops a running one; during a drag the drag follows it.
    void setContentOffset(const QPointF &offset, bool animated);
    void scrollRectToVisible(const QRectF &rect, bool animated);
    bool isDragging() const { return m_dragging; }
    bool isAnimating() const { return m_animation.isRunning(); }

    // What a finger would do, for the mouse and for tests: press, move to, release.
    void pressAt(const QPointF &point);
    void moveTo(const QPointF &point);
    void releaseAt(const QPointF &point);

signals:
    void didScroll();
    void didEndDragging(bool willDecelerate);
    void didEndDecelerating();
    void tapped(const QPointF &contentPoint);
    void longPressBegan();
    void longPressEnded();
    // A touch that ended without scrolling the content (a drag belongs to the scroll view).
    void touchEnded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointF clamped(const QPointF &offset) const;
    QPointF pageSize() const;
    QPointF nearestPage(const QPointF &offset) const;
    // Within one page of where the drag began.
    QPointF withinDragBand(const QPointF &offset) const;
    void applyOffset(const QPointF &offset);

    QWidget *m_content = nullptr;
    QSizeF m_contentSize;
    QPointF m_offset;
    QPointF m_pressPoint;
    QPointF m_lastPoint;
    // Where the pointer has taken the content (before the limits), and the page the drag began on.
    QPointF m_dragOffset;
    QPointF m_dragPage;
    bool m_movedInDrag = false;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_longPressing = false;
    FrameAnimation m_animation;
    platform::CancellableTimer m_longPressTimer;
};
