#pragma once

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QWidget>

class PageDotsControl;
class PagingScrollView;

// The owner of a three-page carousel; both operations are optional.
class ZuCycleScrollViewDelegate
{
public:
    virtual ~ZuCycleScrollViewDelegate() = default;
    // The current picture (counted from 1) was tapped.
    virtual void cycleScrollViewClickedIndex(int index) { Q_UNUSED(index); }
    virtual void cycleScrollViewRollToIndex(int index) { Q_UNUSED(index); }
};

// An endless carousel that keeps only three pages (previous, current, next picture) in its scroll view
// and re-centres after each page turn.
class ZuCycleScrollView : public QWidget
{
    Q_OBJECT

public:
    ZuCycleScrollView(
        const QRect &frame, const QList<QPixmap> &images, bool showPage, QWidget *parent = nullptr);

    void refreshScrollView();
    QList<QPixmap> getDisplayImagesWithPageindex();
    int validPageValue(int value) const;
    void imageClickedIndex();
    void scrollToIndex(int index);

    PageDotsControl *pageControl() const { return m_pageControl; }
    ZuCycleScrollViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZuCycleScrollViewDelegate *delegate) { m_delegate = delegate; }
    PagingScrollView *scrollView() const { return m_scrollView; }
    int curPageIndex() const { return m_curPageIndex; }
    const QList<QPixmap> &curImages() const { return m_curImages; }
    int scrollDirection() const { return m_scrollDirection; }
    void setScrollDirection(int direction);

private:
    void scrollViewDidScroll();

    int m_scrollDirection = 1;
    PagingScrollView *m_scrollView = nullptr;
    QList<QPixmap> m_imagesArray;
    QList<QPixmap> m_curImages;
    PageDotsControl *m_pageControl = nullptr;
    int m_totalPageCount = 0;
    int m_curPageIndex = 1;
    QRect m_scrollFrame;
    ZuCycleScrollViewDelegate *m_delegate = nullptr;
};
