#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QTimer>

#include <functional>

class QAbstractScrollArea;
class QEvent;
class QObject;
class RefreshScrollView;
class YmrRefreshTableHeaderDelegate;
class YmrRefreshTableHeaderView;

// The pull-to-refresh gesture of one scrolling list, whatever the list's widget class: a mouse drag
// anywhere over the list (rows included) or the wheel turned further up at the top pulls the content down
// past its top, with the header in the gap above it. The header is told every drag start, scroll and
// release; a drag never ends as a tap on the row under it. GUI thread only, like the list that owns it.
//
// The list forwards its application-wide event filter, its resizes and its scrolls here, and sets the
// gap as its viewport's top margin (a protected call, so the list makes it through setTopMargin).
class PullToRefreshGesture
{
public:
    struct ListCalls
    {
        std::function<void(int top)> setTopMargin;
        std::function<void()> willBeginDragging;
        std::function<void()> didScroll;
        std::function<void()> didEndDragging;
    };

    // list is the scrolling widget, view the same list as the header sees it.
    PullToRefreshGesture(QAbstractScrollArea *list, RefreshScrollView *view, ListCalls calls);
    ~PullToRefreshGesture();
    PullToRefreshGesture(const PullToRefreshGesture &) = delete;
    PullToRefreshGesture &operator=(const PullToRefreshGesture &) = delete;

    // The header's height stays that of a phone's list: the header lays out its arrow and spinner from
    // its height as it changes state, and only its bottom ever shows.
    static constexpr int kHeaderHeight = 460;
    // A pulled gesture moves the content by this share of the pointer's travel.
    static constexpr qreal kPullResistance = 0.5;
    // Pointer travel before a press becomes a drag.
    static constexpr int kDragStart = 6;

    YmrRefreshTableHeaderView *addRefreshHeader(YmrRefreshTableHeaderDelegate *delegate);
    YmrRefreshTableHeaderView *refreshHeader() const { return m_header; }

    // y is the scroll position, negative by the gap while pulled past the top.
    QPointF contentOffset() const;
    void setContentOffset(const QPointF &offset);
    QMarginsF contentInset() const { return m_inset; }
    void setContentInset(const QMarginsF &inset);
    bool isDragging() const { return m_dragging; }

    // dy > 0 moves the content down.
    void beginDragging();
    void dragBy(qreal dy);
    void endDragging();
    qreal gap() const { return m_pull; }

    // The list's hooks: true when the event was the gesture's and must go no further.
    bool filterEvent(QObject *watched, QEvent *event);
    void listResized() { applyGap(); }
    void listScrolled();

private:
    bool overList(QObject *watched) const;
    bool atTop() const;
    void applyGap();
    qreal restingGap() const;
    void tellHeaderScrolled();

    QAbstractScrollArea *m_list;
    RefreshScrollView *m_view;
    ListCalls m_calls;
    QPointer<YmrRefreshTableHeaderView> m_header;
    QMarginsF m_inset;
    qreal m_pull = 0;
    bool m_dragging = false;
    bool m_pressed = false;
    bool m_wheelDrag = false;
    qreal m_pressY = 0;
    qreal m_lastY = 0;
    QTimer m_wheelEnd;
};
