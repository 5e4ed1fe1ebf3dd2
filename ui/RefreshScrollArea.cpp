/*
 * Couples a scroll area to the pull gesture: events, resizes and scrolls go in, and the callbacks
 * given at construction turn the gap into a top viewport margin and the drag steps into signals.
 */
#include "ui/RefreshScrollArea.h"

#include "ui/YmrRefreshTableHeaderView.h"

RefreshScrollArea::RefreshScrollArea(QWidget *parent)
    : QScrollArea(parent)
    , m_pull(this, this, listCalls())
{
}

RefreshScrollArea::~RefreshScrollArea() = default;

PullToRefreshGesture::ListCalls RefreshScrollArea::listCalls()
{
    return {
        [this](int top) { setViewportMargins(0, top, 0, 0); },
        [this] { emit willBeginDragging(); },
        [this] { emit didScroll(); },
        [this] { emit didEndDragging(); },
    };
}

bool RefreshScrollArea::eventFilter(QObject *watched, QEvent *event)
{
    // An event the gesture claims stops here; the scroll area's own filter does not see it.
    return m_pull.filterEvent(watched, event) || QScrollArea::eventFilter(watched, event);
}

void RefreshScrollArea::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    m_pull.listResized();
}

void RefreshScrollArea::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    m_pull.listScrolled();
}
