#pragma once

#include <QMarginsF>
#include <QPointF>
#include <QPointer>
#include <QListView>
#include <QTimer>

#include "ui/RefreshScrollView.h"

class YmrRefreshTableHeaderDelegate;
class YmrRefreshTableHeaderView;

// The item view of RefreshScrollArea: a list of painted rows over a model that can be pulled down past
// its top, with the pull-to-refresh header in the gap above its first row. The gestures are those of
// RefreshScrollArea (a drag anywhere over the rows or the wheel turned further up at the top pulls; a
// drag never ends as a tap on the row under it); the rows are scrolled by pixel.
class RefreshListView : public QListView, public RefreshScrollView
{
    Q_OBJECT
public:
    explicit RefreshListView(QWidget *parent = nullptr);
    ~RefreshListView() override;

    // Creates the header once, as wide as the list, just above the content. Its height stays that of a
    // phone's list: the header lays out its arrow and spinner from its height as it changes state, and
    // only its bottom ever shows.
    static constexpr int kHeaderHeight = 460;
    YmrRefreshTableHeaderView *addRefreshHeader(YmrRefreshTableHeaderDelegate *delegate);
    YmrRefreshTableHeaderView *refreshHeader() const { return m_header; }

    // RefreshScrollView: y is the scroll position, negative by the gap while pulled past the top.
    QPointF contentOffset() const override;
    void setContentOffset(const QPointF &offset, bool animated) override;
    QMarginsF contentInset() const override { return m_inset; }
    void setContentInset(const QMarginsF &inset) override;
    bool isDragging() const override { return m_dragging; }

    // The gesture as the mouse or the wheel drives it: dy > 0 moves the content down.
    void beginDragging();
    void dragBy(qreal dy);
    void endDragging();
    // The gap above the content now.
    qreal gap() const { return m_pull; }

    // A pulled gesture moves the content by this share of the pointer's travel.
    static constexpr qreal kPullResistance = 0.5;
    // Pointer travel before a press becomes a drag.
    static constexpr int kDragStart = 6;

signals:
    void willBeginDragging();
    void didScroll();
    void didEndDragging();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    bool overList(QObject *watched) const;
    void applyGap();
    qreal restingGap() const;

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
