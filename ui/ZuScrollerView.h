#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "platform/Hooks.h"
#include "platform/TimerSource.h"

class AspectImageView;
class PageDotsControl;
class PagingScrollView;
class ImageButton;

// The owner of a banner strip; both operations are optional.
class ZuScrollerViewDelegate
{
public:
    virtual ~ZuScrollerViewDelegate() = default;
    // A banner picture was tapped: its page in the padded list (1 for the first banner).
    virtual void ZuScrollerViewDidClicked(quint32 index) { Q_UNUSED(index); }
    // The strip scrolled: the whole part of the horizontal content offset.
    virtual void ZuScrollerViewScrollToPage(double offset) { Q_UNUSED(offset); }
};

// A strip of tip banners (a picture with a text under it) scrolled page by page, advancing every 4 s
// and wrapping round: the pages are the banners with the last one copied in front and the first one
// copied at the end. Pages 5 and 6 carry the skin and keytone buttons.
class ZuScrollerView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAutoPlayMs = 4000;

    ZuScrollerView(const QRect &frameRect, const QStringList &imageArray, const QStringList &textArray,
        bool isAutoPlay, QWidget *parent = nullptr);

    void gotoReplaceSkinView();
    void gotoKeytoneView();
    void switchFocusImageItems();
    void moveToTargetPosition(qreal x);
    void reScrollToIndex(int index);
    void scrollToIndex(int offset);

    ZuScrollerViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZuScrollerViewDelegate *delegate) { m_delegate = delegate; }
    int currentPageIndex() const { return m_currentPageIndex; }
    void setCurrentPageIndex(int index) { m_currentPageIndex = index; }
    bool isAutoPlay() const { return m_isAutoPlay; }
    void setAutoPlay(bool autoPlay) { m_isAutoPlay = autoPlay; }
    PageDotsControl *pageControl() const { return m_pageControl; }
    ImageButton *btnThemePackChange() const { return m_btnThemePackChange; }
    ImageButton *btnTheMusicChange() const { return m_btnTheMusicChange; }
    PagingScrollView *scrollView() const { return m_scrollView; }
    const QStringList &imageArray() const { return m_imageArray; }
    QList<QWidget *> pageLabels() const;
    QList<AspectImageView *> pagePictures() const { return m_pictures; }

    // Opening the skin and keytone pages belongs to the settings screens. The app calls these on the
    // GUI thread (the banner's buttons).
    struct Openers : HookTable<ZuScrollerView::Openers>
    {
        Hook<void()> skinPage { this, "skinPage" };
        Hook<void()> keytonePage { this, "keytonePage" };
    };

    // The phone-sized window is the 640 x 1136 screen; other heights lay the pages out higher.
    static void setTallScreen(bool tall);

signals:
    // The banners' pictures, drawn on a worker, are in their pages.
    void picturesDrawn();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The texts stand at their height unless the part of the strip its parent shows (the room above
    // the dial screen's keypad) ends before the longest text would: then they come up, never over the
    // pictures, which shrink to make room, so that every line of every text shows.
    void fitTextsToRoom();
    void drawPictures();
    void scrollViewDidScroll();
    void scrollViewDidEndDragging(bool willDecelerate);
    void scrollViewDidEndDecelerating();
    void imagePressed(const QPointF &contentPoint);
    void longPressed(bool began);
    void touchesEnded();
    int bannerCount() const { return int(m_imageArray.size()) - 2; }
    qreal pageWidth() const { return m_viewSize.width(); }

    QRect m_viewSize;
    int m_textY = 0;
    int m_pictureHeight = 0;
    PagingScrollView *m_scrollView = nullptr;
    PageDotsControl *m_pageControl = nullptr;
    QStringList m_imageArray;
    QStringList m_textArray;
    QList<AspectImageView *> m_pictures;
    QList<QWidget *> m_labels;
    ZuScrollerViewDelegate *m_delegate = nullptr;
    int m_currentPageIndex = 0;
    bool m_isAutoPlay = false;
    ImageButton *m_btnThemePackChange = nullptr;
    ImageButton *m_btnTheMusicChange = nullptr;
    platform::CancellableTimer m_autoPlayTimer;
};
