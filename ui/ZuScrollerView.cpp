/*
 * Builds a looping strip of picture-and-text pages inside a paging scroll view and keeps it
 * moving. The constructor pads the banner list with a copy at each end, lays out a label and a
 * picture per page, then wires the scroll view's signals to the handlers below. Each scroll
 * recomputes the current page index from the content offset, and the auto-play step and the end of
 * a deceleration use that index to decide when to jump from one end to the other. The auto-play
 * step cancels and restarts its own timer. Pictures are rendered on a worker and set later on the
 * GUI thread.
 */
#include "ui/ZuScrollerView.h"

#include <QFontMetrics>
#include <QHash>
#include <QEvent>
#include <QImage>
#include <QLabel>

#include <algorithm>

#include <cmath>

#include "ui/AspectImageView.h"
#include "ui/AttributedString.h"
#include "platform/Dispatch.h"
#include "ui/Image.h"
#include "ui/PageDotsControl.h"
#include "ui/PagingScrollView.h"
#include "ui/ImageButton.h"

namespace {

// Shared by all strips and read only in the constructor, so a change affects strips built
// afterwards and leaves existing ones as they are.
bool g_tallScreen = true;

QPixmap stretchable(const QString &name)
{
    return Image::imageNamed(name);
}

} // namespace

void ZuScrollerView::setTallScreen(bool tall)
{
    g_tallScreen = tall;
}

ZuScrollerView::ZuScrollerView(const QRect &frameRect, const QStringList &imageArray,
    const QStringList &textArray, bool isAutoPlay, QWidget *parent)
    : QWidget(parent)
    , m_viewSize(frameRect)
    , m_isAutoPlay(isAutoPlay)
{
    setGeometry(frameRect);
    // Three images A, B, C become C, A, B, C, A, so page 1 is the first banner and page n the
    // last. Missing texts are filled with empty ones and surplus texts are dropped, which keeps
    // both lists the same length for the page loop. Without images both lists stay empty and no
    // page is made.
    const int n = int(imageArray.size());
    if (n > 0) {
        m_imageArray << imageArray.last() << imageArray << imageArray.first();
        QStringList texts = textArray;
        while (texts.size() < n)
            texts << QString();
        m_textArray << texts.at(n - 1) << texts.mid(0, n) << texts.first();
    }
    const int w = frameRect.width();
    const int h = frameRect.height();
    const int pages = int(m_imageArray.size());

    m_scrollView = new PagingScrollView(this);
    m_scrollView->setGeometry(0, 0, w, h);
    m_scrollView->setContentSize(QSizeF(qreal(pages) * w, h));
    QWidget *strip = m_scrollView->contentView();

    const QPixmap normal = stretchable(QStringLiteral("contact_invite_cell_n.png"));
    const QPixmap highlighted = stretchable(QStringLiteral("contact_invite_cell_h.png"));
    const int textY = g_tallScreen ? 175 : 140;
    m_textY = textY;
    m_pictureHeight = qMax(0, h / 2 - 68);
    const int buttonY = g_tallScreen ? 255 : 220;
    // The button is a child of the strip, so it scrolls with its page: on pages 320 wide, page 5
    // puts it at x = 1650. The page passed in is one more than the loop's j. A strip with too few
    // pages never reaches these calls, and the button pointers stay null.
    const auto makeButton = [&](int page, const QString &title, void (ZuScrollerView::*action)()) {
        auto *button = new ImageButton(strip);
        button->setGeometry(page * w + 50, buttonY, 187, 42);
        button->setBackgroundImages(normal, highlighted, true);
        button->setText(title);
        button->setTitleColor(Qt::white);
        button->setFont(systemFont(18));
        connect(button, &QAbstractButton::clicked, this, action);
        return button;
    };

    for (int j = 0; j < pages; ++j) {
        auto *label = new QLabel(strip);
        label->setWordWrap(true);
        label->setFont(systemFont(14));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setText(m_textArray.at(j));
        label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
        // The label shrinks to the rectangle its text needs within its bounds.
        const QRect bounds(0, 0, w + 3, qMax(0, h / 2 - 30));
        // Text needing more than h / 2 - 30 is cut at that height; for a strip 320 high that is
        // 130.
        const QRect needed
            = QFontMetrics(label->font()).boundingRect(bounds, Qt::TextWordWrap, m_textArray.at(j));
        label->setGeometry(j * w, textY, needed.width(), qMin(needed.height(), bounds.height()));
        m_labels << label;

        if (j == 4)
            m_btnThemePackChange
                = makeButton(5, QStringLiteral("皮肤设置"), &ZuScrollerView::gotoReplaceSkinView);
        if (j == 5)
            m_btnTheMusicChange
                = makeButton(6, QStringLiteral("按键音设置"), &ZuScrollerView::gotoKeytoneView);

        auto *picture = new AspectImageView(strip);
        picture->setGeometry(j * w, 5, w, m_pictureHeight);
        // The tag is the page's index in the padded list: drawPictures() finds the image name by
        // it and imagePressed() reports it.
        picture->setProperty("tag", j);
        m_pictures << picture;
    }
    // Runs before fitTextsToRoom() shrinks anything, so the drawings are requested at the full
    // picture height.
    drawPictures();

    connect(m_scrollView, &PagingScrollView::didScroll, this, &ZuScrollerView::scrollViewDidScroll);
    connect(m_scrollView, &PagingScrollView::didEndDragging, this, &ZuScrollerView::scrollViewDidEndDragging);
    connect(m_scrollView, &PagingScrollView::didEndDecelerating, this,
        &ZuScrollerView::scrollViewDidEndDecelerating);
    connect(m_scrollView, &PagingScrollView::tapped, this, &ZuScrollerView::imagePressed);
    connect(m_scrollView, &PagingScrollView::longPressBegan, this, [this] { longPressed(true); });
    connect(m_scrollView, &PagingScrollView::longPressEnded, this, [this] { longPressed(false); });
    connect(m_scrollView, &PagingScrollView::touchEnded, this, &ZuScrollerView::touchesEnded);

    m_scrollView->setContentOffset(QPointF(w, 0), false);
    const int dotsWidth = n * 10 + 40;
    m_pageControl = new PageDotsControl(this);
    m_pageControl->setGeometry(width() - dotsWidth, 6, dotsWidth, 20);
    m_pageControl->setNumberOfPages(n);
    m_pageControl->setCurrentPage(0);
    m_pageControl->hide();

    m_scrollView->scrollRectToVisible(QRectF(w, 0, w, h), false);
    if (m_isAutoPlay)
        m_autoPlayTimer.start(kAutoPlayMs, [this] { switchFocusImageItems(); });
    if (parent)
        parent->installEventFilter(this);
    fitTextsToRoom();
}

bool ZuScrollerView::eventFilter(QObject *watched, QEvent *event)
{
    // The room for the texts depends on the parent's height, so they are placed again whenever it
    // is resized. The event itself still takes its normal course.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitTextsToRoom();
    return QWidget::eventFilter(watched, event);
}

void ZuScrollerView::fitTextsToRoom()
{
    constexpr int kGapBelowText = 6;
    constexpr int kGapAboveText = 3;
    // A picture gives way down to this height before a text is cut.
    constexpr int kLeastPictureHeight = 48;
    const int room = std::min(height(), parentWidget() ? parentWidget()->height() - y() : height());
    int tallest = 0;
    for (const QWidget *label : std::as_const(m_labels))
        tallest = std::max(tallest, label->height());
    const int pictureTop = m_pictures.isEmpty() ? 0 : m_pictures.first()->y();
    const int underLeastPictures = pictureTop + std::min(m_pictureHeight, kLeastPictureHeight) + kGapAboveText;
    // The outer max wins: if the room is too small, the texts stay under the least picture height
    // rather than move over the pictures. With a picture top of 5, a full picture height of 92,
    // m_textY 175, room 140 and a tallest label of 50, the limit is 56 and the texts go to 140 -
    // 50 - 6 = 84; the pictures then become 84 - 3 - 5 = 76 high.
    const int textY = std::max(underLeastPictures, std::min(m_textY, room - tallest - kGapBelowText));
    for (QWidget *label : std::as_const(m_labels))
        label->move(label->x(), textY);
    // The pictures (drawn to keep their shape) end above the texts.
    for (AspectImageView *picture : std::as_const(m_pictures))
        picture->resize(picture->width(), std::clamp(textY - kGapAboveText - picture->y(), 0, m_pictureHeight));
}

void ZuScrollerView::drawPictures()
{
    // Drawn at the size the picture shows at on this screen, and held by this view alone: at twice
    // their point size and kept in the picture cache, the tips held 5 MiB. Nine drawings rendered on
    // the GUI thread held up the first paint of the screen the strip stands on (the phone tab, as
    // sign-in hands over to the tabs): they are rendered on a worker, once per banner, and each page
    // shows its picture when they arrive.
    QList<std::pair<QString, QSize>> wanted;
    for (AspectImageView *picture : std::as_const(m_pictures)) {
        const QString &name = m_imageArray.at(picture->property("tag").toInt());
        // The list runs parallel to m_pictures. A web address gets an empty name, which the worker
        // skips.
        wanted.append({ name.startsWith(QLatin1String("http://")) ? QString() : name + QStringLiteral(".svg"),
            picture->size() * devicePixelRatioF() });
    }
    const QPointer<QObject> self(this);
    // The worker gets copies of names and sizes and touches no widget. It produces QImage, because
    // QPixmap belongs to the GUI thread; the conversion waits for the main-thread step. The copied
    // end pages share one rendering with their originals.
    platform::dispatch_global_async([self, wanted] {
        QHash<QString, QImage> drawn;
        for (const auto &[name, pixels] : wanted) {
            if (!name.isEmpty() && !drawn.contains(name))
                drawn.insert(name, Image::builtinImageScaled(name, pixels));
        }
        platform::dispatch_main_async(self, [self, wanted, drawn] {
            auto *strip = static_cast<ZuScrollerView *>(self.data());
            for (qsizetype i = 0; i < wanted.size() && i < strip->m_pictures.size(); ++i) {
                // A name that was skipped or could not be drawn yields a null image, and that page
                // keeps what it had.
                if (const QImage image = drawn.value(wanted.at(i).first); !image.isNull())
                    strip->m_pictures.at(i)->setPixmap(QPixmap::fromImage(image));
            }
            emit strip->picturesDrawn();
        });
    });
}

QList<QWidget *> ZuScrollerView::pageLabels() const
{
    return m_labels;
}

void ZuScrollerView::gotoReplaceSkinView()
{
    Openers::instance().skinPage();
}

void ZuScrollerView::gotoKeytoneView()
{
    Openers::instance().keytonePage();
}

void ZuScrollerView::switchFocusImageItems()
{
    // Returning here also ends the timer chain: after a step has fired with auto play off, setting
    // the flag again does not resume it, and this method has to be called.
    if (!m_isAutoPlay)
        return;
    // The timer, the end of a long press and the end of a touch all lead here; cancelling first
    // keeps a single step pending.
    m_autoPlayTimer.cancel();
    // A strip that cannot be seen waits for its next turn: on a hidden tab its slide woke the GUI thread at
    // every frame, and under something opaque that covers it whole (the call screen over the window) the
    // slide repainted, frame by frame, the screen over it.
    if (!isVisible() || visibleRegion().isEmpty()) {
        m_autoPlayTimer.start(kAutoPlayMs, [this] { switchFocusImageItems(); });
        return;
    }
    const qreal w = pageWidth();
    // Goes to the next page start after the current offset: with pages 320 wide, both 320 and 350
    // lead to 640.
    moveToTargetPosition(w * std::floor((m_scrollView->contentOffset().x() + w) / w));
    // The padded list has either no entries or at least three, so the size test catches just the
    // strip without banners, whose timer then stays off.
    if (m_imageArray.size() <= 1 || !m_isAutoPlay)
        return;
    if (m_currentPageIndex >= bannerCount()) {
        // From the last banner straight back to the first, without showing the copy in between.
        m_scrollView->scrollRectToVisible(QRectF(w, 0, w, m_viewSize.height()), false);
        m_currentPageIndex = 1;
    }
    m_autoPlayTimer.start(kAutoPlayMs, [this] { switchFocusImageItems(); });
}

void ZuScrollerView::moveToTargetPosition(qreal x)
{
    // The slide is animated; for targets other than 0 the index is left to scrollViewDidScroll().
    m_scrollView->setContentOffset(QPointF(x, 0), true);
    if (x == 0)
        m_currentPageIndex = 0;
}

void ZuScrollerView::scrollViewDidScroll()
{
    const qreal w = m_scrollView->width();
    const qreal offset = m_scrollView->contentOffset().x();
    // Picks the page that fills at least half the view: at width 320, offset 470 gives page 1 and
    // offset 480 gives page 2.
    const int page = int(std::floor((offset - w / 2) / w)) + 1;
    // The delegate is told before the index changes, so currentPageIndex() still returns the
    // previous page during that call.
    scrollToIndex(int(offset));
    m_currentPageIndex = page;
    if (m_pageControl) // not yet made while the strip is first placed on banner 1
        m_pageControl->setCurrentPage(page - 1);
}

void ZuScrollerView::scrollViewDidEndDragging(bool willDecelerate)
{
    // A drag that goes on decelerating is finished by scrollViewDidEndDecelerating(). Otherwise
    // the strip moves on to the following page start, never back: 330 goes to 640 at width 320.
    if (willDecelerate)
        return;
    const qreal w = pageWidth();
    moveToTargetPosition(w * std::floor((m_scrollView->contentOffset().x() + w) / w));
}

void ZuScrollerView::scrollViewDidEndDecelerating()
{
    const qreal w = pageWidth();
    // The end pages look like the banners they copy, so the jump without animation goes unnoticed.
    // With five banners 320 wide, page 0 jumps to 1600 and page 6 to 320.
    if (m_currentPageIndex == 0)
        m_scrollView->setContentOffset(QPointF(bannerCount() * w, 0), false);
    if (m_currentPageIndex == bannerCount() + 1)
        m_scrollView->setContentOffset(QPointF(w, 0), false);
}

void ZuScrollerView::reScrollToIndex(int index)
{
    // The index counts pages of the padded list, so 1 is the first banner. Negative values are
    // ignored.
    if (index < 0 || index > bannerCount() + 2)
        return;
    m_currentPageIndex = index;
    const qreal w = pageWidth();
    m_scrollView->scrollRectToVisible(QRectF(index * w, 0, w, m_viewSize.height()), false);
}

// Does not scroll anything: it passes the offset, in pixels and not pages, on to the delegate if
// there is one.
void ZuScrollerView::scrollToIndex(int offset)
{
    if (m_delegate)
        m_delegate->ZuScrollerViewScrollToPage(offset);
}

void ZuScrollerView::imagePressed(const QPointF &contentPoint)
{
    for (AspectImageView *picture : std::as_const(m_pictures)) {
        // The point is in the strip's coordinates, as are the picture geometries, so no offset is
        // added. A tap on a text matches no picture and is not reported.
        if (picture->geometry().contains(contentPoint.toPoint())) {
            if (m_delegate)
                m_delegate->ZuScrollerViewDidClicked(quint32(picture->property("tag").toInt()));
            return;
        }
    }
}

void ZuScrollerView::longPressed(bool began)
{
    if (began) {
        // The pending timer is left running; when it fires, switchFocusImageItems() sees the flag
        // and returns.
        m_isAutoPlay = false;
        return;
    }
    m_isAutoPlay = true;
    // Advances at once instead of waiting another interval, and that call also restarts the timer.
    switchFocusImageItems();
}

void ZuScrollerView::touchesEnded()
{
    // Turns auto play on whatever the constructor was given, then advances straight away.
    m_isAutoPlay = true;
    switchFocusImageItems();
}
