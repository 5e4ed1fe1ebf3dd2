#include <QCoreApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include "platform/Dispatch.h"
#include "platform/TimerSource.h"
#include "support/TestUtil.h"
#include "support/Renders.h"
#include "ui/AspectImageView.h"
#include "ui/CustomPageControl.h"
#include "ui/ImageButton.h"
#include "ui/PageDotsControl.h"
#include "ui/PagingScrollView.h"
#include "ui/ZuCycleScrollView.h"
#include "ui/ZuScrollerView.h"

namespace {

constexpr int kWidth = 320;

class Recorder : public ZuScrollerViewDelegate, public ZuCycleScrollViewDelegate
{
public:
    void ZuScrollerViewDidClicked(quint32 index) override { clicked << int(index); }
    void ZuScrollerViewScrollToPage(double offset) override { offsets << offset; }
    void cycleScrollViewClickedIndex(int index) override { cycleClicked << index; }
    void cycleScrollViewRollToIndex(int index) override { rolled << index; }
    QList<int> clicked;
    QList<double> offsets;
    QList<int> cycleClicked;
    QList<int> rolled;
};

class Carousels : public ::testing::Test
{
protected:
    void SetUp() override { platform::TimerSource::setInstance(&timers); }
    void TearDown() override
    {
        ZuScrollerView::setTallScreen(true);
        platform::TimerSource::setInstance(nullptr);
    }
    std::unique_ptr<ZuScrollerView> sevenBanners(bool autoPlay = true)
    {
        QStringList names;
        QStringList texts;
        for (int i = 1; i <= 7; ++i) {
            names << QStringLiteral("banner_%1.png").arg(i);
            texts << QStringLiteral("第%1条提示").arg(i);
        }
        auto strip = std::make_unique<ZuScrollerView>(QRect(0, 0, kWidth, 300), names, texts, autoPlay);
        strip->setDelegate(&recorder);
        return strip;
    }
    static qreal offset(ZuScrollerView &strip) { return strip.scrollView()->contentOffset().x(); }
    // A drag in 10-point steps, as a mouse reports it; the pointer may leave the strip (the mouse stays
    // grabbed by it).
    static void drag(PagingScrollView *scroll, int fromX, int toX)
    {
        scroll->pressAt(QPointF(fromX, 50));
        const int step = toX > fromX ? 10 : -10;
        for (int x = fromX + step; step > 0 ? x <= toX : x >= toX; x += step)
            scroll->moveTo(QPointF(x, 50));
        scroll->releaseAt(QPointF(toX, 50));
    }
    static QList<QPixmap> threePictures()
    {
        QList<QPixmap> pictures;
        for (QColor c : { QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue) }) {
            QPixmap p(10, 10);
            p.fill(c);
            pictures << p;
        }
        return pictures;
    }

    platform::ManualTimerSource timers;
    Recorder recorder;
};

} // namespace

// The dial screen's tips draw each picture at the size it is shown at on this screen, wrap-around
// copies included: none stands blank.
TEST_F(Carousels, TipPicturesAreDrawnAtTheirShownSize)
{
    QStringList names;
    for (int i = 1; i <= 7; ++i)
        names << QStringLiteral("public_t9pic_%1_new").arg(i);
    ZuScrollerView strip(QRect(0, 0, 284, 360), names, names, true);
    bool drawn = false;
    QObject::connect(&strip, &ZuScrollerView::picturesDrawn, [&drawn] { drawn = true; });
    ASSERT_TRUE(testutil::waitUntil([&] { return drawn; }));
    const QList<AspectImageView *> pictures = strip.findChildren<AspectImageView *>();
    ASSERT_EQ(pictures.size(), 9);
    for (AspectImageView *picture : pictures) {
        SCOPED_TRACE(picture->property("tag").toInt());
        ASSERT_FALSE(picture->pixmap().isNull());
        const QSize shown = picture->size() * strip.devicePixelRatioF();
        EXPECT_TRUE(
            picture->pixmap().width() == shown.width() || picture->pixmap().height() == shown.height())
            << picture->pixmap().width() << "x" << picture->pixmap().height();
        EXPECT_LE(picture->pixmap().width(), shown.width());
        EXPECT_LE(picture->pixmap().height(), shown.height());
    }
}

// The pictures are drawn on a worker: a strip gone before they are done is never reached by them.
TEST_F(Carousels, TipPicturesArrivingAfterTheStripHasGoneAreDropped)
{
    QStringList names;
    for (int i = 1; i <= 7; ++i)
        names << QStringLiteral("public_t9pic_%1_new").arg(i);
    delete new ZuScrollerView(QRect(0, 0, 284, 360), names, names, true);
    ASSERT_TRUE(platform::waitForGlobalQueue(testutil::kWaitMs));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

TEST_F(Carousels, AutoPlayAdvancesEveryFourSecondsAndWrapsRound)
{
    auto strip = sevenBanners();
    strip->show();
    EXPECT_EQ(strip->imageArray().size(), 9);
    EXPECT_EQ(strip->imageArray().front(), "banner_7.png");
    EXPECT_EQ(strip->imageArray().back(), "banner_1.png");
    EXPECT_EQ(offset(*strip), kWidth) << "starts on banner 1";

    timers.advance(3999);
    EXPECT_EQ(offset(*strip), kWidth);
    timers.advance(1 + PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(offset(*strip), 2 * kWidth) << "banner 2 after 4 s";
    EXPECT_EQ(strip->currentPageIndex(), 2);

    for (int banner = 3; banner <= 7; ++banner)
        timers.advance(4000);
    EXPECT_EQ(offset(*strip), 7 * kWidth);
    timers.advance(4000);
    EXPECT_EQ(offset(*strip), kWidth) << "after banner 7, banner 1 again";
    EXPECT_EQ(strip->currentPageIndex(), 1);
    timers.advance(4000);
    EXPECT_EQ(offset(*strip), 2 * kWidth) << "and it carries on";
}

// A strip under an opaque screen (a call) or on a hidden tab holds its banner, and plays on once seen
// again: its scroll under the call screen repainted that screen a few times a second through the whole
// call, and on a hidden tab it woke the GUI thread at every frame of every slide.
TEST_F(Carousels, AutoPlayWaitsWhileTheStripCannotBeSeen)
{
    QWidget window;
    window.resize(kWidth, 300);
    auto *tab = new QWidget(&window);
    tab->resize(window.size());
    auto strip = sevenBanners();
    strip->setParent(tab);
    QWidget cover(&window);
    cover.setGeometry(window.rect());
    cover.setAttribute(Qt::WA_OpaquePaintEvent);
    window.show();
    timers.advance(4000 + PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(offset(*strip), kWidth) << "covered: still on banner 1";
    cover.hide();
    timers.advance(4000 + PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(offset(*strip), 2 * kWidth) << "uncovered: banner 2 at the next turn";

    tab->hide();
    timers.advance(3 * 4000 + PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(offset(*strip), 2 * kWidth) << "on a hidden tab: still on banner 2";
    tab->show();
    timers.advance(4000 + PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(offset(*strip), 3 * kWidth) << "shown again: banner 3 at the next turn";
    strip.reset();
}

TEST_F(Carousels, DraggingBackFromBannerOneLandsOnTheRealLastBanner)
{
    auto strip = sevenBanners(false);
    PagingScrollView *scroll = strip->scrollView();
    scroll->pressAt(QPointF(50, 50));
    scroll->moveTo(QPointF(200, 50));
    scroll->moveTo(QPointF(300, 50));
    scroll->releaseAt(QPointF(300, 50));
    timers.advance(PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(offset(*strip), 7 * kWidth);
    EXPECT_EQ(strip->currentPageIndex(), 7);
    // Every offset on the way was reported, from 0 to the last banner.
    EXPECT_TRUE(recorder.offsets.contains(0));
    EXPECT_EQ(recorder.offsets.last(), 7 * kWidth);
    for (double reported : recorder.offsets) {
        EXPECT_GE(reported, 0);
        EXPECT_LE(reported, 8 * kWidth);
        EXPECT_EQ(reported, std::floor(reported));
    }

    // Forward past the last banner lands on the real first one.
    strip->reScrollToIndex(7);
    scroll->pressAt(QPointF(300, 50));
    scroll->moveTo(QPointF(20, 50));
    scroll->releaseAt(QPointF(20, 50));
    timers.advance(PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(offset(*strip), kWidth);
}

TEST_F(Carousels, OneDragTurnsOnePageHoweverFarThePointerGoes)
{
    auto strip = sevenBanners(false);
    const struct
    {
        int fromX;
        int toX;
        int page; // the banner strip's page after the drag, from banner 3
    } drags[] = {
        { 300, -900, 4 }, // far to the left: the next banner only
        { 20, 1200, 2 }, // far to the right: back one banner only
        { 310, -10, 4 }, // let go exactly on the next page: it stays there
        { 300, 200, 3 }, // less than half a page: back where it began
    };
    for (const auto &d : drags) {
        strip->reScrollToIndex(3);
        drag(strip->scrollView(), d.fromX, d.toX);
        timers.advance(PagingScrollView::kScrollAnimationMs);
        EXPECT_EQ(offset(*strip), d.page * kWidth) << d.fromX << " to " << d.toX;
        EXPECT_EQ(strip->currentPageIndex(), d.page) << d.fromX << " to " << d.toX;
    }

    // The three-page carousel re-centres itself during the drag; the drag still turns one picture.
    ZuCycleScrollView cycle(QRect(0, 0, kWidth, 150), threePictures(), true);
    drag(cycle.scrollView(), 300, -900);
    timers.advance(PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(cycle.curPageIndex(), 2);
    drag(cycle.scrollView(), 20, 1200);
    timers.advance(PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(cycle.curPageIndex(), 1);
    drag(cycle.scrollView(), 20, 300);
    timers.advance(PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(cycle.curPageIndex(), 3) << "back from picture 1 to picture 3";
    EXPECT_EQ(cycle.scrollView()->contentOffset(), QPointF(kWidth, 0)) << "re-centred";
}

TEST_F(Carousels, TapsReportThePaddedPageAndTouchesRestartAutoPlay)
{
    auto strip = sevenBanners(true);
    strip->show();
    strip->scrollView()->pressAt(QPointF(100, 20));
    strip->scrollView()->releaseAt(QPointF(100, 20));
    EXPECT_EQ(recorder.clicked, QList<int> { 1 });
    timers.advance(PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(offset(*strip), 2 * kWidth) << "a finished touch runs an auto-play step at once";

    // A long press pauses auto-play until it ends.
    strip->scrollView()->pressAt(QPointF(100, 200));
    timers.advance(PagingScrollView::kLongPressMs);
    EXPECT_FALSE(strip->isAutoPlay());
    timers.advance(10000);
    EXPECT_EQ(offset(*strip), 2 * kWidth);
    strip->scrollView()->releaseAt(QPointF(100, 200));
    EXPECT_TRUE(strip->isAutoPlay());
    timers.advance(PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(offset(*strip), 3 * kWidth);

    strip->reScrollToIndex(-1);
    strip->reScrollToIndex(10);
    EXPECT_EQ(offset(*strip), 3 * kWidth) << "indices outside the padded list are ignored";
}

TEST_F(Carousels, PageLayoutOnTallAndShortScreens)
{
    for (bool tall : { true, false }) {
        ZuScrollerView::setTallScreen(tall);
        auto strip = sevenBanners(false);
        EXPECT_EQ(strip->pageLabels().at(3)->y(), tall ? 175 : 140);
        ASSERT_TRUE(strip->btnThemePackChange());
        ASSERT_TRUE(strip->btnTheMusicChange());
        EXPECT_EQ(strip->btnThemePackChange()->geometry(), QRect(5 * kWidth + 50, tall ? 255 : 220, 187, 42));
        EXPECT_EQ(strip->btnTheMusicChange()->geometry(), QRect(6 * kWidth + 50, tall ? 255 : 220, 187, 42));
        EXPECT_EQ(strip->btnThemePackChange()->text(), "皮肤设置");
        EXPECT_EQ(strip->btnTheMusicChange()->text(), "按键音设置");
    }
    int opened = 0;
    ZuScrollerView::Openers::instance().skinPage = [&] { ++opened; };
    auto strip = sevenBanners(false);
    strip->btnThemePackChange()->click();
    EXPECT_EQ(opened, 1);

    CustomPageControl marks;
    EXPECT_EQ(marks.size(), QSize(75, 1));
    EXPECT_EQ(marks.pageHL()->geometry(), QRect(0, 0, 9, 1));
    EXPECT_EQ(marks.children().size(), 8);
}

// On the dial screen the strip shows in the room the keypad leaves above it. However short that room, every
// line of every tip stays inside it and under its page's picture: the pictures give way, never a line.
TEST_F(Carousels, EveryLineOfATipShowsInTheRoomAboveTheKeypad)
{
    ZuScrollerView::setTallScreen(false);
    QWidget holder;
    const QStringList texts { QStringLiteral(
        "拒绝冰冷的文字聊天，拿起Voxlin和父母、三五好友随时随地语音群聊吧，让我们一起重拾那份温情。") };
    ZuScrollerView strip(QRect(18, 38, 284, 360), { QStringLiteral("banner_1.png") }, texts, false, &holder);
    holder.show();
    for (const int room : { 400, 218, 200 }) {
        SCOPED_TRACE(room);
        holder.resize(320, room);
        for (int page = 0; page < strip.pageLabels().size(); ++page) {
            const QWidget *label = strip.pageLabels().at(page);
            EXPECT_LE(label->geometry().bottom(), room - strip.y()) << page;
            EXPECT_GT(label->y(), strip.pagePictures().at(page)->geometry().bottom()) << page;
        }
    }
}

TEST_F(Carousels, CycleViewKeepsThreePagesAndWrapsRound)
{
    QList<QPixmap> pictures;
    for (QColor c : { QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue) }) {
        QPixmap p(10, 10);
        p.fill(c);
        pictures << p;
    }
    ZuCycleScrollView cycle(QRect(0, 0, kWidth, 150), pictures, true);
    cycle.setDelegate(&recorder);
    EXPECT_EQ(cycle.validPageValue(0), 3);
    EXPECT_EQ(cycle.validPageValue(4), 1);
    EXPECT_EQ(cycle.validPageValue(2), 2);

    const auto colours = [&] {
        QList<QColor> shown;
        for (const QPixmap &p : cycle.curImages())
            shown << p.toImage().pixelColor(0, 0);
        return shown;
    };
    // Back from picture 1 to picture 3.
    cycle.scrollView()->setContentOffset(QPointF(0, 0), false);
    EXPECT_EQ(cycle.curPageIndex(), 3);
    EXPECT_EQ(colours(), (QList<QColor> { Qt::green, Qt::blue, Qt::red })) << "pictures 2, 3 and 1";
    EXPECT_EQ(cycle.scrollView()->contentOffset(), QPointF(kWidth, 0)) << "re-centred";
    EXPECT_EQ(recorder.rolled.last(), 3);

    cycle.scrollView()->setContentOffset(QPointF(2 * kWidth, 0), true);
    timers.advance(PagingScrollView::kScrollAnimationMs);
    EXPECT_EQ(cycle.curPageIndex(), 1) << "the third page makes picture 1 current";

    cycle.scrollView()->pressAt(QPointF(10, 10));
    cycle.scrollView()->releaseAt(QPointF(10, 10));
    EXPECT_EQ(recorder.cycleClicked, QList<int> { 1 });
}

// A carousel shows the page it was scrolled to, with that page's text and button, and marks that page
// among its dots.
TEST_F(Carousels, ShowTheScrolledToPageAndMarkIt)
{
    QStringList names { "loadSuccess.png", "blueArrow.png", "http://remote/banner.png" };
    QStringList texts { "免费通话, 不花话费", "通讯录好友一键拨打", "网络图片只显示文字" };
    for (int i = 4; i <= 7; ++i) {
        names << "loadSuccess.png";
        texts << QStringLiteral("第%1条提示: 换一套皮肤或按键音试试吧").arg(i);
    }
    ZuScrollerView strip(QRect(0, 0, kWidth, 300), names, texts, false);
    strip.reScrollToIndex(5);
    EXPECT_TRUE(renderWidget(&strip, "ZuScrollerView"));
    EXPECT_EQ(strip.pageControl()->currentPage(), 4);
    const QRect view = strip.rect();
    const auto inView = [&](QWidget *w) {
        return w->isVisibleTo(&strip) && view.contains(QRect(w->mapTo(&strip, QPoint()), w->size()));
    };
    QStringList shown;
    for (QWidget *w : strip.pageLabels())
        if (inView(w))
            shown << qobject_cast<QLabel *>(w)->text();
    EXPECT_EQ(shown.join(" | ").toStdString(), texts.at(4).toStdString());
    EXPECT_TRUE(inView(strip.btnThemePackChange())) << "the fifth tip's button";
    EXPECT_FALSE(inView(strip.btnTheMusicChange()));
    const QImage stripImage = paintedImage(&strip);
    for (QWidget *w : strip.pageLabels()) {
        if (inView(w)) {
            EXPECT_GT(inkIn(stripImage, QRect(w->mapTo(&strip, QPoint()), w->size()), Qt::white), 0)
                << "the text is painted";
        }
    }

    QList<QPixmap> pictures;
    const QList<QColor> colours { QColor(70, 150, 220), QColor(60, 177, 74), QColor(240, 160, 40) };
    for (QColor c : colours) {
        QPixmap p(10, 10);
        p.fill(c);
        pictures << p;
    }
    ZuCycleScrollView cycle(QRect(0, 0, kWidth, 150), pictures, true);
    cycle.scrollView()->setContentOffset(QPointF(2 * kWidth, 0), false);
    EXPECT_TRUE(renderWidget(&cycle, "ZuCycleScrollView"));
    const QImage image = paintedImage(&cycle);
    EXPECT_EQ(image.pixelColor(kWidth / 2, 40), colours.at(1)) << "the second picture is shown";
    // Along the dots' middle: three dots stand out of the picture, the second one solid white.
    const QRect dots(cycle.pageControl()->mapTo(&cycle, QPoint()), cycle.pageControl()->size());
    QList<bool> solid;
    bool inDot = false;
    for (int x = dots.left(); x <= dots.right(); ++x) {
        const QColor c = image.pixelColor(x, dots.center().y());
        const bool dot = c != colours.at(1);
        if (dot && !inDot)
            solid << false;
        if (dot && c.lightness() >= 250)
            solid.last() = true;
        inDot = dot;
    }
    EXPECT_EQ(solid, (QList<bool> { false, true, false }));
}

// A picture view keeps its last paint while it looks the same (a carousel repaints its pictures at every
// frame of a slide): each change of what it shows reaches the screen, and a view that changes from
// paint to paint (a zoom) paints what a view made at once with that look paints.
TEST_F(Carousels, APictureViewShowsEveryChangeOfItsLook)
{
    QWidget window;
    window.resize(120, 80);
    auto *view = new AspectImageView(&window);
    view->setGeometry(10, 10, 100, 60);
    window.show();
    const auto solid = [](QColor color) {
        QPixmap pixmap(50, 20);
        pixmap.fill(color);
        return pixmap;
    };
    const auto at = [&](int x, int y) { return view->grab().toImage().pixelColor(x, y); };

    view->setPixmap(solid(Qt::red));
    EXPECT_EQ(at(50, 30), QColor(Qt::red));
    EXPECT_EQ(at(50, 30), QColor(Qt::red)) << "kept";
    view->setPixmap(solid(Qt::blue));
    EXPECT_EQ(at(50, 30), QColor(Qt::blue));
    EXPECT_EQ(at(50, 30), QColor(Qt::blue)) << "kept";

    // Fitted, the 5:2 picture leaves bands above and below its 100 x 40 in the 100 x 60 view.
    view->setContentMode(AspectImageView::ScaleAspectFit);
    view->setBackground(Qt::green);
    EXPECT_EQ(at(50, 3), QColor(Qt::green));
    EXPECT_EQ(at(50, 30), QColor(Qt::blue));
    view->setCornerRadius(20);
    EXPECT_NE(at(0, 0), QColor(Qt::green)) << "a rounded corner shows what is under the view";
    EXPECT_EQ(at(50, 30), QColor(Qt::blue));

    // A zoom: a look that changes at every paint, then stays.
    for (int side = 60; side <= 80; side += 5) {
        view->setLayer(QPointF(60, 40), QSizeF(side, side * 0.6), 0);
        view->grab();
    }
    AspectImageView fresh;
    fresh.setPixmap(view->pixmap());
    fresh.setContentMode(AspectImageView::ScaleAspectFit);
    fresh.setBackground(Qt::green);
    fresh.setCornerRadius(20);
    fresh.setLayer(QPointF(60, 40), QSizeF(80, 48), 0);
    const auto image = [](QWidget &w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32); };
    EXPECT_EQ(image(*view), image(fresh));
    EXPECT_EQ(image(*view), image(fresh)) << "kept";
}
