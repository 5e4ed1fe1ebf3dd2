/*
 * Presents a list of pictures as an endless strip using three page widgets, with the current
 * picture in the middle. When scrolling reaches either end, the index moves one step with
 * wrap-around, the pages are rebuilt and the offset returns to the middle. Picture indices count
 * from 1, and the delegate hears of rebuilds as well as taps.
 */
#include "ui/ZuCycleScrollView.h"

#include "ui/AspectImageView.h"
#include "ui/PageDotsControl.h"
#include "ui/PagingScrollView.h"

ZuCycleScrollView::ZuCycleScrollView(
    const QRect &frame, const QList<QPixmap> &images, bool showPage, QWidget *parent)
    : QWidget(parent)
    , m_imagesArray(images)
    , m_totalPageCount(int(images.size()))
    , m_scrollFrame(frame)
{
    setGeometry(frame);
    m_scrollDirection = 1;
    m_curPageIndex = 1;
    m_scrollView = new PagingScrollView(this);
    m_scrollView->setGeometry(0, 0, frame.width(), frame.height());
    m_scrollView->setContentSize(QSizeF(frame.width() * 3.0, frame.height()));
    connect(m_scrollView, &PagingScrollView::didScroll, this, &ZuCycleScrollView::scrollViewDidScroll);
    connect(m_scrollView, &PagingScrollView::tapped, this, [this] { imageClickedIndex(); });

    m_pageControl = new PageDotsControl(this);
    m_pageControl->setGeometry((width() - 60) / 2, height() - 40, 60, 20);
    m_pageControl->setNumberOfPages(m_totalPageCount);
    m_pageControl->setVisible(showPage);
    refreshScrollView();
}

void ZuCycleScrollView::setScrollDirection(int direction)
{
    m_scrollDirection = direction;
    m_scrollView->setContentSize(
        direction == 1 ? QSizeF(width() * 3.0, height()) : QSizeF(width(), height() * 3.0));
    refreshScrollView();
}

// Wraps one step past either end: with 5 pictures, 0 becomes 5 and 6 becomes 1. Larger overshoots
// pass through unchanged.
int ZuCycleScrollView::validPageValue(int value) const
{
    if (value == 0)
        return m_totalPageCount;
    if (value == m_totalPageCount + 1)
        return 1;
    return value;
}

QList<QPixmap> ZuCycleScrollView::getDisplayImagesWithPageindex()
{
    m_curImages.clear();
    if (m_totalPageCount == 0)
        return m_curImages;
    // Pages count from 1 but the list from 0: with 5 pictures and page 1 current, positions 4, 0
    // and 1 are taken. A single picture fills all three places.
    for (int page :
        { validPageValue(m_curPageIndex - 1), m_curPageIndex, validPageValue(m_curPageIndex + 1) })
        m_curImages << m_imagesArray.value(page - 1);
    return m_curImages;
}

void ZuCycleScrollView::refreshScrollView()
{
    QWidget *strip = m_scrollView->contentView();
    qDeleteAll(strip->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    // Reported on every rebuild, including a change of direction that leaves the index as it was.
    // The constructor's rebuild goes unheard, as no delegate is set yet.
    scrollToIndex(m_curPageIndex);
    m_pageControl->setCurrentPage(m_curPageIndex - 1);
    m_pageControl->raise();
    getDisplayImagesWithPageindex();
    for (int i = 0; i < m_curImages.size(); ++i) {
        auto *page = new AspectImageView(strip);
        page->setContentMode(AspectImageView::ScaleAspectFill);
        page->setPixmap(m_curImages.at(i));
        const QPoint at = m_scrollDirection == 1 ? QPoint(width() * i, 0) : QPoint(0, height() * i);
        page->setGeometry(QRect(at, size()));
        page->show();
    }
    // One page in lies strictly between the limits tested in scrollViewDidScroll(), so a scroll
    // signal from this jump turns no further page.
    m_scrollView->setContentOffset(
        m_scrollDirection == 1 ? QPointF(width(), 0) : QPointF(0, height()), false);
}

void ZuCycleScrollView::scrollViewDidScroll()
{
    const bool horizontal = m_scrollDirection == 1;
    const int offset
        = int(horizontal ? m_scrollView->contentOffset().x() : m_scrollView->contentOffset().y());
    const int page = horizontal ? width() : height();
    // In a view 320 wide, 640 turns forward and 0 turns back; offsets between change nothing.
    if (offset >= 2 * page) {
        m_curPageIndex = validPageValue(m_curPageIndex + 1);
        refreshScrollView();
    } else if (offset <= 0) {
        m_curPageIndex = validPageValue(m_curPageIndex - 1);
        refreshScrollView();
    }
}

void ZuCycleScrollView::imageClickedIndex()
{
    if (m_delegate)
        m_delegate->cycleScrollViewClickedIndex(m_curPageIndex);
}

void ZuCycleScrollView::scrollToIndex(int index)
{
    if (m_delegate)
        m_delegate->cycleScrollViewRollToIndex(index);
}
