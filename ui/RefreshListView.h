#pragma once

#include <QListView>

#include "ui/PullToRefreshGesture.h"
#include "ui/RefreshScrollView.h"

// The item view of RefreshScrollArea: a list of painted rows over a model that can be pulled down past
// its top, with the pull-to-refresh header in the gap above its first row. The gestures are those of
// RefreshScrollArea (PullToRefreshGesture); the rows are scrolled by pixel. GUI thread only.
class RefreshListView : public QListView, public RefreshScrollView
{
    Q_OBJECT
public:
    explicit RefreshListView(QWidget *parent = nullptr);
    ~RefreshListView() override;

    // Creates the header once, as wide as the list, just above the content.
    static constexpr int kHeaderHeight = PullToRefreshGesture::kHeaderHeight;
    YmrRefreshTableHeaderView *addRefreshHeader(YmrRefreshTableHeaderDelegate *delegate)
    {
        return m_pull.addRefreshHeader(delegate);
    }
    YmrRefreshTableHeaderView *refreshHeader() const { return m_pull.refreshHeader(); }

    // RefreshScrollView: y is the scroll position, negative by the gap while pulled past the top.
    QPointF contentOffset() const override { return m_pull.contentOffset(); }
    void setContentOffset(const QPointF &offset, bool) override { m_pull.setContentOffset(offset); }
    QMarginsF contentInset() const override { return m_pull.contentInset(); }
    void setContentInset(const QMarginsF &inset) override { m_pull.setContentInset(inset); }
    bool isDragging() const override { return m_pull.isDragging(); }

    // The gesture as the mouse or the wheel drives it: dy > 0 moves the content down.
    void beginDragging() { m_pull.beginDragging(); }
    void dragBy(qreal dy) { m_pull.dragBy(dy); }
    void endDragging() { m_pull.endDragging(); }
    // The gap above the content now.
    qreal gap() const { return m_pull.gap(); }

    static constexpr qreal kPullResistance = PullToRefreshGesture::kPullResistance;
    static constexpr int kDragStart = PullToRefreshGesture::kDragStart;

signals:
    void willBeginDragging();
    void didScroll();
    void didEndDragging();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    PullToRefreshGesture::ListCalls listCalls();

    PullToRefreshGesture m_pull;
};
