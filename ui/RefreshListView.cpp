/*
 * Passes the list's viewport events, resizes and scrolls on to the shared gesture object, which
 * answers through the callbacks built here: its gap becomes a top viewport margin and its drag
 * steps become this list's signals.
 */
#include "ui/RefreshListView.h"

#include "ui/YmrRefreshTableHeaderView.h"

RefreshListView::RefreshListView(QWidget *parent)
    : QListView(parent)
    , m_pull(this, this, listCalls())
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
}

RefreshListView::~RefreshListView() = default;

PullToRefreshGesture::ListCalls RefreshListView::listCalls()
{
    return {
        [this](int top) { setViewportMargins(0, top, 0, 0); },
        [this] { emit willBeginDragging(); },
        [this] { emit didScroll(); },
        [this] { emit didEndDragging(); },
    };
}

bool RefreshListView::eventFilter(QObject *watched, QEvent *event)
{
    return m_pull.filterEvent(watched, event) || QListView::eventFilter(watched, event);
}

void RefreshListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    m_pull.listResized();
}

void RefreshListView::scrollContentsBy(int dx, int dy)
{
    // The base moves the rows first, so the gesture hears of a scroll already done.
    QListView::scrollContentsBy(dx, dy);
    m_pull.listScrolled();
}
