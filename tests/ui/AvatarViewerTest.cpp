/*
 * Drives the full-screen picture viewer and the head picture that enlarges in place, using a
 * hand-advanced clock so that animations and the double-click wait run without real delays. The
 * fixture installs that clock, builds a page with a head picture and a hidden copy over it, and
 * its open() presents a viewer from the copy. Tests then advance the clock, send input or
 * notifications, and tell the viewer's stage from the picture's parent: the window while it
 * travels, the container while it is open. After closing, the finish block has run and the viewer
 * deletes itself, so tests that outlive it hold it in a QPointer. Picture loading does not follow
 * the manual clock and is waited for in real time.
 */
#include <QApplication>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "platform/gui/CurlImageCache.h"
#include "platform/gui/ImageCache.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "support/HostedScreen.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/AspectImageView.h"
#include "ui/JXFullscreenImageViewController.h"
#include "ui/LoadingSpinner.h"
#include "ui/SmartHeadImageView.h"

namespace {

// Deferred deletions normally wait for the event loop, which is not running here, so they are
// delivered by hand. The QPointer is made before that and turns null if the object goes.
bool deletedLater(const QPointer<QObject> &object)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return object.isNull();
}

QPixmap filled(QColor color, QSize size = QSize(60, 60))
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

// A profile page pushed in the signed-in tab shell, with a head picture and the opener's lifted view
// over it.
class AvatarViewer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Installed before any widget exists, so that timers started from here on come from the
        // manual clock.
        platform::TimerSource::setInstance(&timers);
        auto *page = new ViewController(QStringLiteral("UserinfoViewController"));
        head = new AspectImageView(page);
        head->setGeometry(20, 80, 60, 60);
        head->setPixmap(filled(Qt::darkGreen));
        // The copy has the same place and picture as the head but stays hidden until open() shows
        // it.
        lifted = new AspectImageView(page);
        lifted->setGeometry(head->geometry());
        lifted->setContentMode(AspectImageView::ScaleAspectFit);
        lifted->setPixmap(head->pixmap());
        lifted->hide();
        host = std::make_unique<HostedScreen>(page, 3);
        window = host->window();
    }
    // Runs before the fixture's members are destroyed, so the global pointer never outlives the
    // clock it refers to.
    void TearDown() override { platform::TimerSource::setInstance(nullptr); }

    // The download flag, address and finish block are set before presenting, since presentOver
    // starts the expansion at once. The returned viewer is not owned by the caller: it goes away
    // by itself after closing.
    JXFullscreenImageViewController *open(bool haveBig, const QString &large = QString())
    {
        auto *viewer = new JXFullscreenImageViewController;
        viewer->setBigImageHaveDownloaded(haveBig);
        viewer->setLarge(large);
        viewer->setFinishBlock([this] {
            ++finished;
            lifted->hide();
        });
        // The copy has to be visible first, or the check that the expansion hides it would prove
        // nothing.
        lifted->show();
        viewer->presentOver(lifted);
        return viewer;
    }

    // Declared ahead of the host, so it is destroyed after the widgets that the host holds.
    platform::ManualTimerSource timers;
    std::unique_ptr<HostedScreen> host;
    QWidget *window = nullptr;
    AspectImageView *head = nullptr;
    AspectImageView *lifted = nullptr;
    // A count and not a flag, so that closing twice can be told from closing once.
    int finished = 0;
};

} // namespace

TEST_F(AvatarViewer, LiftsToFullScreenAndCarriesThePictureBack)
{
    QPointer<JXFullscreenImageViewController> viewer = open(true);
    EXPECT_FALSE(viewer->activity()->isAnimating()) << "no spinner when the large picture is at hand";
    EXPECT_EQ(viewer->supportedInterfaceOrientations(), 30);
    // While it travels the picture is a direct child of the window, which lets it start exactly
    // over the head.
    EXPECT_EQ(viewer->imageView()->parentWidget(), window);
    EXPECT_EQ(viewer->imageView()->geometry(), host->inWindow(head)) << "the picture starts over the head";
    EXPECT_TRUE(lifted->isHidden()) << "the lifted view hides as the expansion starts";

    timers.advance(JXFullscreenImageViewController::kAnimationMs);
    // Once the animation ends the picture moves into the container, whose size follows the zoom
    // scale.
    EXPECT_EQ(viewer->imageView()->parentWidget(), viewer->containerView());
    EXPECT_EQ(host->inWindow(viewer->imageView()), window->rect()) << "it fills the window";

    viewer->setZoomScale(9);
    EXPECT_EQ(viewer->zoomScale(), 4) << "zooming stops at 4 times";
    EXPECT_EQ(viewer->containerView()->size(), window->size() * 4);
    viewer->setZoomScale(1);

    // Emitting the signal directly skips the wait for a possible second click.
    emit viewer->imageView()->tapped();
    EXPECT_EQ(viewer->imageView()->parentWidget(), window) << "back in the window for the return";
    // Stopping one millisecond short shows that the finish block runs at the end of the return and
    // not at its start.
    timers.advance(JXFullscreenImageViewController::kAnimationMs - 1);
    EXPECT_EQ(finished, 0);
    timers.advance(1);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(deletedLater(viewer.data()));
}

TEST_F(AvatarViewer, WheelAndDoubleClickZoomAndOnlyASingleClickCloses)
{
    QPointer<JXFullscreenImageViewController> viewer = open(true);
    timers.advance(JXFullscreenImageViewController::kAnimationMs);
    AspectImageView *picture = viewer->imageView();
    ASSERT_EQ(picture->parentWidget(), viewer->containerView());
    // Sends the event straight to the picture at a point in its own coordinates. A delta of 120 is
    // one notch of an ordinary wheel.
    const auto wheel = [&](int delta, QPoint at) {
        QWheelEvent event(QPointF(at), QPointF(picture->mapToGlobal(at)), QPoint(), QPoint(0, delta),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(picture, &event);
    };
    const auto scrolled = [&] {
        return QPoint(viewer->scrollView()->horizontalScrollBar()->value(),
            viewer->scrollView()->verticalScrollBar()->value());
    };

    // The wheel zooms, with no key held, about the point under the pointer.
    wheel(120, QPoint(80, 200));
    EXPECT_DOUBLE_EQ(viewer->zoomScale(), 1.25);
    // At 1.25 times, the point (80, 200) lies at (100, 250), so scrolling by (20, 50) brings it
    // back under the pointer.
    EXPECT_EQ(scrolled(), QPoint(20, 50)) << "the picture's point under the pointer stays under it";
    wheel(-120, QPoint(80, 200));
    EXPECT_DOUBLE_EQ(viewer->zoomScale(), 1.0);
    // Twelve notches are enough either way: steps of 0.25 would arrive at 4 exactly, and
    // multiplying by 1.25 would pass it on the seventh.
    for (int i = 0; i < 12; ++i)
        wheel(120, QPoint(160, 284));
    EXPECT_DOUBLE_EQ(viewer->zoomScale(), 4.0) << "zooming stops at 4 times";
    // Turning back as often ends at 1, the lower limit, so the picture never gets smaller than the
    // window.
    for (int i = 0; i < 12; ++i)
        wheel(-120, QPoint(160, 284));
    EXPECT_DOUBLE_EQ(viewer->zoomScale(), 1.0);

    // A double click zooms in and the next one back out; neither of its clicks closes the viewer.
    const auto doubleClick = [&](QPoint at) {
        QTest::mouseClick(picture, Qt::LeftButton, {}, at);
        QTest::mouseDClick(picture, Qt::LeftButton, {}, at);
        QTest::mouseRelease(picture, Qt::LeftButton, {}, at);
        // Going just past the interval gives a click left pending the chance to close the viewer,
        // which the checks after each double click would notice.
        timers.advance(AspectImageView::doubleTapIntervalMs() + 1);
    };
    doubleClick(QPoint(160, 284));
    EXPECT_DOUBLE_EQ(viewer->zoomScale(), JXFullscreenImageViewController::kDoubleTapZoomScale);
    EXPECT_EQ(picture->parentWidget(), viewer->containerView()) << "still open";
    // A drag moves the zoomed picture and is no tap.
    const QPoint before = scrolled();
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(300, 300));
    // Built by hand so that the event carries the left button as held down, which is what makes
    // the move a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(260, 250), QPointF(picture->mapToGlobal(QPoint(260, 250))),
        Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(picture, &move);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(260, 250));
    timers.advance(AspectImageView::doubleTapIntervalMs() + 1);
    // The pointer went 40 left and 50 up, so the scroll offsets grow by the same amounts.
    EXPECT_EQ(scrolled(), before + QPoint(40, 50));
    EXPECT_EQ(picture->parentWidget(), viewer->containerView()) << "a drag does not close";
    doubleClick(picture->geometry().center());
    EXPECT_DOUBLE_EQ(viewer->zoomScale(), 1.0);
    EXPECT_EQ(finished, 0);

    // A single click closes once the double-click interval has passed without a second click.
    QTest::mouseClick(picture, Qt::LeftButton, {}, QPoint(160, 284));
    // Nothing has happened yet: the click is held back because a second one could still turn it
    // into a double click.
    EXPECT_EQ(picture->parentWidget(), viewer->containerView());
    timers.advance(AspectImageView::doubleTapIntervalMs());
    EXPECT_EQ(picture->parentWidget(), window) << "on its way back";
    timers.advance(JXFullscreenImageViewController::kAnimationMs);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(deletedLater(viewer.data()));
}

// As a real pointer does it: the zoomed picture follows the drag, so the pointer stays over the same
// point of the picture and lets go where it pressed, in the picture's own coordinates.
TEST_F(AvatarViewer, PanningTheZoomedPictureMovesItAndKeepsTheViewerOpen)
{
    QPointer<JXFullscreenImageViewController> viewer = open(true);
    timers.advance(JXFullscreenImageViewController::kAnimationMs);
    AspectImageView *picture = viewer->imageView();
    QScrollBar *h = viewer->scrollView()->horizontalScrollBar();
    QScrollBar *v = viewer->scrollView()->verticalScrollBar();
    viewer->zoomAt(JXFullscreenImageViewController::kDoubleTapZoomScale, QPointF(160, 284));
    // Starting halfway leaves room in both directions, so the limits of the scroll bars cannot cut
    // the drag short.
    h->setValue(h->maximum() / 2);
    v->setValue(v->maximum() / 2);
    const QPoint scrolled(h->value(), v->value());

    // Picks a spot in the viewer and keeps it in global coordinates, the only ones that stay put
    // while the picture moves. mapFrom requires the viewer to be an ancestor of the picture.
    QPoint pointer = picture->mapToGlobal(picture->mapFrom(viewer, QPoint(200, 300)));
    QTest::mousePress(picture, Qt::LeftButton, {}, picture->mapFromGlobal(pointer));
    for (int step = 0; step < 4; ++step) {
        pointer -= QPoint(10, 12);
        // The local position is worked out anew on each step, because the previous step has
        // already shifted the picture under the pointer.
        QMouseEvent move(QEvent::MouseMove, QPointF(picture->mapFromGlobal(pointer)), QPointF(pointer),
            Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(picture, &move);
    }
    QTest::mouseRelease(picture, Qt::LeftButton, {}, picture->mapFromGlobal(pointer));
    timers.advance(AspectImageView::doubleTapIntervalMs() + 1);

    // Four steps of (10, 12) add up to (40, 48).
    EXPECT_EQ(QPoint(h->value(), v->value()), scrolled + QPoint(40, 48)) << "the picture moved with the drag";
    EXPECT_EQ(picture->parentWidget(), viewer->containerView()) << "a pan does not close the viewer";
    EXPECT_EQ(finished, 0);
}

TEST_F(AvatarViewer, DismissNotificationFromAnySenderCloses)
{
    QPointer<JXFullscreenImageViewController> viewer = open(true);
    timers.advance(300);
    platform::NotificationCenter::defaultCenter()->postNotification("nfDismissHeadView");
    // The second post arrives while the viewer is already on its way back, and must not start
    // another close or run the finish block again.
    platform::NotificationCenter::defaultCenter()->postNotification("nfDismissHeadView");
    timers.advance(300);
    EXPECT_EQ(finished, 1) << "closed once";
    EXPECT_TRUE(deletedLater(viewer.data()));
    EXPECT_EQ(platform::NotificationCenter::defaultCenter()->observerCount("nfDismissHeadView"), 0)
        << "no notification reaches a destroyed viewer";
}

TEST_F(AvatarViewer, OpensTurnedFromALandscapeOpener)
{
    // Built without open() because the orientation has to be set before presenting.
    auto *viewer = new JXFullscreenImageViewController;
    viewer->setBigImageHaveDownloaded(true);
    viewer->setPresentingOrientation(4);
    lifted->setGeometry(20, 80, 60, 40);
    lifted->show();
    viewer->presentOver(lifted);
    EXPECT_DOUBLE_EQ(viewer->imageView()->rotation(), -90);
    // A 40 by 60 layer turned by a quarter covers 60 by 40 on screen, which is the lifted view's
    // size, so the picture starts out matching it.
    EXPECT_EQ(viewer->imageView()->layerBounds(), QSizeF(40, 60)) << "width and height exchanged";
    EXPECT_EQ(viewer->fromOrientation(), 4);
    EXPECT_EQ(viewer->toOrientation(), 1);
    timers.advance(100);
    // Read halfway through: the turn runs along with the expansion and is not a jump at its end.
    EXPECT_GT(viewer->imageView()->rotation(), -90);
    timers.advance(100);
    EXPECT_EQ(viewer->imageView()->rotation(), 0) << "turned back upright";
    viewer->onDismiss();
    // Lets the return finish while the manual clock is still installed.
    timers.advance(200);
}

TEST_F(AvatarViewer, TheLargePictureComesFromTheCacheOrTheAnnouncement)
{
    platform::CurlImageCache cache;
    platform::ImageCache::setInstance(&cache);
    const QString url = "http://127.0.0.1:1/large.png";
    QImage large(8, 8, QImage::Format_ARGB32);
    large.fill(Qt::magenta);
    // Stored before the viewer opens, so the address is answered from the cache and no server is
    // needed.
    cache.storeImage(large, url);

    auto *viewer = open(false, url);
    EXPECT_TRUE(viewer->activity()->isAnimating());
    // The cache answers later and in real time, so advancing the manual clock would not help. Any
    // pixel of the evenly filled picture then tells which one is shown.
    ASSERT_TRUE(testutil::waitUntil([&] { return !viewer->activity()->isAnimating(); }));
    EXPECT_EQ(viewer->imageView()->pixmap().toImage().pixelColor(1, 1), QColor(Qt::magenta));

    // A failed fetch stops the spinner and keeps the small picture.
    auto *second = open(false, "http://127.0.0.1:1/none.png");
    // The longer limit leaves time for the connection attempt to fail.
    ASSERT_TRUE(testutil::waitUntil([&] { return !second->activity()->isAnimating(); }, 30000));
    // Dark green is the head's own colour, taken over from the lifted view.
    EXPECT_EQ(second->imageView()->pixmap().toImage().pixelColor(1, 1), QColor(Qt::darkGreen));

    // Announced by the screen that downloaded it: the picture is replaced.
    QImage announced(8, 8, QImage::Format_ARGB32);
    announced.fill(Qt::cyan);
    cache.storeImage(announced, "http://127.0.0.1:1/announced.png");
    // The failed fetch has already stopped the spinner, so it is started again to make the stop
    // caused by the announcement visible.
    second->activity()->startAnimating();
    platform::NotificationCenter::defaultCenter()->postNotification(
        "nfUserBaseInfo.large", "http://127.0.0.1:1/announced.png");
    // The spinner stops within the post itself, whereas the picture may arrive later and is waited
    // for.
    EXPECT_FALSE(second->activity()->isAnimating());
    ASSERT_TRUE(testutil::waitUntil(
        [&] { return second->imageView()->pixmap().toImage().pixelColor(1, 1) == QColor(Qt::cyan); }));

    // Both viewers finish expanding before the window is rendered.
    timers.advance(300);
    EXPECT_TRUE(renderWidget(window, "JXFullscreenImageViewController"));
    viewer->onDismiss();
    second->onDismiss();
    // Both returns have to end before the cache, a local object, is uninstalled and destroyed.
    timers.advance(300);
    platform::ImageCache::setInstance(nullptr);
}

TEST_F(AvatarViewer, SmartHeadEnlargesIntoASquareAndBack)
{
    QWidget page;
    page.resize(320, 480);
    // The first argument is the view to enlarge in and the second the parent; here the page is
    // both.
    auto *smart = new SmartHeadImageView(&page, &page);
    smart->setGeometry(10, 20, 50, 50);
    smart->setPixmap(filled(Qt::darkBlue, QSize(50, 50)));
    page.show();

    smart->zoomOutHeadImage();
    EXPECT_FALSE(smart->animationIsTranslating()) << "a reduction without an enlargement does nothing";

    emit smart->tapped();
    ASSERT_TRUE(smart->zoomImageView());
    // Tracks the enlarged view, which is deleted once the reduction is over.
    QPointer<AspectImageView> zoom = smart->zoomImageView();
    timers.advance(100);
    emit zoom->tapped(); // during the animation: nothing
    // Together with the 100 before it this makes 250, the whole enlargement. Had the tap in
    // between been obeyed, the picture would not be at full size now.
    timers.advance(150);
    // The square's side is the page width of 320, centred in the height: (480 - 320) / 2 = 80.
    EXPECT_EQ(zoom->geometry(), QRect(0, 80, 320, 320));
    EXPECT_TRUE(smart->isHidden());
    EXPECT_TRUE(renderWidget(&page, "SmartHeadImageView"));

    emit zoom->tapped();
    timers.advance(250);
    // The small head is hidden while the enlarged one is shown, and returns when the mask goes.
    EXPECT_FALSE(smart->isHidden());
    EXPECT_TRUE(smart->maskView()->isHidden());
    EXPECT_TRUE(deletedLater(zoom.data()));

    SmartHeadImageView plain(nullptr, &page);
    emit plain.tapped();
    EXPECT_FALSE(plain.zoomImageView()) << "without a show-in view it never enlarges";
}
