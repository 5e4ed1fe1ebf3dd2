/*
 * Moves one picture view between two homes: the window, while it flies in or out, and the scrolled
 * container, while it can be zoomed and dragged. presentOver() copies the small picture, starts
 * the fetch of the large one if needed and animates the growth; onDismiss() runs the way back and
 * ends with the viewer deleting itself. The picture's parent tells the other methods which phase
 * is on. Worker results come back to the main thread and are dropped if the viewer has gone.
 */
#include "ui/JXFullscreenImageViewController.h"

#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

#include "platform/Dispatch.h"
#include "platform/gui/ImageCache.h"
#include "platform/NotificationCenter.h"
#include "platform/SessionScope.h"
#include "ui/AspectImageView.h"
#include "ui/LoadingSpinner.h"

namespace {

// Rounds the half sizes down: x 10 and width 101 give a centre at 60, not 60.5. animateTo()
// computes its end point the same way, so the picture doesn't jump when it is handed over.
QPointF flooredCentre(const QRectF &r)
{
    return { r.x() + std::floor(r.width() / 2), r.y() + std::floor(r.height() / 2) };
}

} // namespace

JXFullscreenImageViewController::JXFullscreenImageViewController()
{
    m_supportedOrientations = 30;
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    m_scrollView = new QScrollArea(this);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The container's size is the zoom itself, set in setZoomScale(), so the scroll area must not
    // resize it.
    m_scrollView->setWidgetResizable(false);
    m_scrollView->setPalette(palette);
    m_containerView = new QWidget;
    m_containerView->setPalette(palette);
    m_scrollView->setWidget(m_containerView);

    // Made without a parent; presentOver() gives it one, and the destructor covers the times when
    // it has none.
    m_imageView = new AspectImageView;
    m_imageView->setTapEnabled(true);
    m_imageView->setDoubleTapEnabled(true);
    connect(m_imageView, &AspectImageView::tapped, this, &JXFullscreenImageViewController::onDismiss);
    connect(m_imageView, &AspectImageView::doubleTapped, this, [this](const QPointF &point) {
        if (m_imageView->parentWidget() != m_containerView)
            return; // still on its way in or out
        const QPointF inViewport = QPointF(m_imageView->mapTo(m_scrollView->viewport(), point.toPoint()));
        zoomAt(m_zoomScale > 1.0 ? 1.0 : kDoubleTapZoomScale, inViewport);
    });
    // Wheel events are wanted over the picture and over the bare viewport, so both are watched.
    m_imageView->installEventFilter(this);
    m_scrollView->viewport()->installEventFilter(this);

    m_activity = new LoadingSpinner(Qt::white, this);
    m_activity->resize(20, 20);

    auto *center = platform::NotificationCenter::defaultCenter();
    center->addObserver(
        this, QStringLiteral("nfDismissHeadView"), [this](const platform::Notification &) { onDismiss(); });
    center->addObserver(this, QStringLiteral("nfUserBaseInfo.large"),
        [this](const platform::Notification &n) { viewDownloaded(n.object.toString()); });
    hide();
}

JXFullscreenImageViewController::~JXFullscreenImageViewController()
{
    // With a parent, the parent deletes the picture view. It has none before presentation and
    // after the closing animation.
    if (m_imageView && !m_imageView->parent())
        delete m_imageView;
}

int JXFullscreenImageViewController::quarterTurns(int orientation)
{
    switch (orientation) {
    case 2:
        return 2;
    case 3:
        return 3;
    case 4:
        return 1;
    default:
        return 0;
    }
}

qreal JXFullscreenImageViewController::orientationDegrees(int orientation)
{
    switch (orientation) {
    case 2:
        return 180;
    case 3:
        return 90;
    case 4:
        return -90;
    default:
        return 0;
    }
}

void JXFullscreenImageViewController::resizeEvent(QResizeEvent *)
{
    m_scrollView->setGeometry(rect());
    // Applies the same zoom to the new size, which resizes the container and the picture in it.
    setZoomScale(m_zoomScale);
    m_activity->move(width() / 2 - m_activity->width() / 2, height() / 2 - m_activity->height() / 2);
}

void JXFullscreenImageViewController::setZoomScale(qreal scale)
{
    m_zoomScale = qBound<qreal>(1.0, scale, kMaximumZoomScale);
    // No frame and no scroll bars: the viewport is the whole scroll view.
    m_containerView->resize((QSizeF(m_scrollView->size()) * m_zoomScale).toSize());
    // In flight the picture belongs to the window and the animation sets its place, so it is left
    // alone.
    if (m_imageView->parentWidget() == m_containerView)
        m_imageView->setGeometry(m_containerView->rect());
}

void JXFullscreenImageViewController::zoomAt(qreal scale, const QPointF &viewportPoint)
{
    QScrollBar *h = m_scrollView->horizontalScrollBar();
    QScrollBar *v = m_scrollView->verticalScrollBar();
    const qreal before = m_zoomScale;
    // The point in container coordinates. With scroll 0, pointer at 100 and zoom 1 to 2, content
    // is 100 and the new scroll is 100 * 2 / 1 - 100 = 100, so the same point stays under the
    // pointer.
    const QPointF content = QPointF(h->value(), v->value()) + viewportPoint;
    setZoomScale(scale);
    // Uses the zoom after clamping, not the one asked for; otherwise the picture would drift at
    // the limits of 1 and 4.
    const QPointF scrolled = content * (m_zoomScale / before) - viewportPoint;
    h->setValue(qRound(scrolled.x()));
    v->setValue(qRound(scrolled.y()));
}

bool JXFullscreenImageViewController::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *viewport = m_scrollView->viewport();
    if (event->type() == QEvent::Wheel && (watched == viewport || watched == m_imageView)) {
        // A wheel step of 120 zooms by a quarter; a touchpad's smaller steps zoom by as much less.
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const int delta = wheel->angleDelta().y();
        // The position is relative to the watched widget, so one over the picture is mapped to the
        // viewport. mapTo() needs an ancestor, which the viewport isn't while the picture is in
        // flight.
        const QPointF at = watched == viewport || !viewport->isAncestorOf(m_imageView)
            ? wheel->position()
            : QPointF(m_imageView->mapTo(viewport, wheel->position().toPoint()));
        // A delta of 240 multiplies the zoom by 1.25 squared, 1.5625; -120 divides it by 1.25.
        if (delta != 0)
            zoomAt(m_zoomScale * std::pow(1.25, delta / 120.0), at);
        // Consumed, or the scroll area would scroll as well as zoom.
        return true;
    }
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (watched == m_imageView && m_zoomScale > 1.0 && (press || event->type() == QEvent::MouseMove)) {
        // A drag over the zoomed picture moves it.
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (press) {
            // Global positions, because the picture moves under the pointer as it scrolls and
            // local ones would shift with it.
            m_panFrom = mouse->globalPosition();
        } else if (mouse->buttons() & Qt::LeftButton) {
            const QPointF step = mouse->globalPosition() - m_panFrom;
            m_panFrom = mouse->globalPosition();
            QScrollBar *h = m_scrollView->horizontalScrollBar();
            QScrollBar *v = m_scrollView->verticalScrollBar();
            // Dragging right by 30 lowers the scroll value by 30, so the picture follows the
            // pointer.
            h->setValue(h->value() - qRound(step.x()));
            v->setValue(v->value() - qRound(step.y()));
        }
    }
    // Presses and moves are not consumed, so the picture view still receives them for its taps.
    return QWidget::eventFilter(watched, event);
}

QRectF JXFullscreenImageViewController::rectInWindow(const QWidget *view, const QRectF &rect) const
{
    // mapTo() requires m_keyWindow to be an ancestor of the view.
    return rect.translated(QPointF(view->mapTo(m_keyWindow, QPoint(0, 0))));
}

void JXFullscreenImageViewController::presentFromPhoto(AspectImageView *lifted, const QWidget *photo,
    const QWidget *screen, bool bigImageHaveDownloaded, const QString &large)
{
    lifted->setGeometry(QRect(photo->mapTo(screen, QPoint(0, 0)), photo->size()));
    lifted->setContentMode(AspectImageView::ScaleAspectFit);
    lifted->show();
    // Not kept by the caller: the window becomes its parent in presentOver(), and it deletes
    // itself after closing.
    auto *viewer = new JXFullscreenImageViewController();
    viewer->setBigImageHaveDownloaded(bigImageHaveDownloaded);
    viewer->setLarge(large);
    // The lifted view may be destroyed before the viewer ends, so the block holds a guarded
    // pointer.
    QPointer<AspectImageView> liftedRef(lifted);
    viewer->setFinishBlock([liftedRef] {
        if (liftedRef)
            liftedRef->hide();
    });
    viewer->presentOver(lifted);
}

void JXFullscreenImageViewController::presentOver(AspectImageView *liftedImageView)
{
    m_liftedImageView = liftedImageView;
    m_keyWindow = liftedImageView->window();
    setParent(m_keyWindow);
    setGeometry(m_keyWindow->rect());
    // setParent() hides a widget, so it must be shown again; the same goes for the picture view at
    // each change of parent.
    show();
    raise();
    platform::SessionScope::tie(this, [this] { onDismiss(); });

    // Appearing: the large picture is awaited unless the opener has it already.
    if (m_bigImageHaveDownloaded) {
        m_activity->stopAnimating();
    } else {
        m_activity->startAnimating();
        m_activity->raise();
        fetchLargePicture();
    }

    m_imageView->setPixmap(liftedImageView->pixmap());
    m_imageView->setContentMode(liftedImageView->contentMode());
    const QRectF r = rectInWindow(liftedImageView, liftedImageView->rect());
    const int o = m_presentingOrientation;
    // The layer's bounds are those before rotation. In orientations 3 and 4 it is turned by 90
    // degrees, so width and height are swapped to cover the same rectangle on screen.
    const QSizeF bounds = (o == 1 || o == 2) ? r.size() : r.size().transposed();
    // As a child of the window, raised above the viewer, the picture isn't clipped by the scroll
    // area while it flies.
    m_imageView->setParent(m_keyWindow);
    m_imageView->setLayer(flooredCentre(r), bounds, orientationDegrees(o));
    m_imageView->show();
    m_imageView->raise();
    m_fromOrientation = o;
    m_toOrientation = interfaceOrientation();

    // Appeared: grow to the container's place, turning upright.
    const QRectF c = rectInWindow(m_containerView, m_containerView->rect());
    // Brings the picture upright. From orientation 4 it starts at -90 and turns (1 - 0) * 90 = 90,
    // ending at 0; from 3 it starts at 90 and turns 270, ending at 360.
    const qreal turn = (quarterTurns(m_fromOrientation) - quarterTurns(m_toOrientation)) * 90.0;
    animateTo(QStringLiteral("expand"), c, turn, [this] {
        const QRectF k = m_containerView->rect();
        // From here zoom, scrolling and dragging act on the picture, for they need it inside the
        // container.
        m_imageView->setParent(m_containerView);
        m_imageView->setLayer(flooredCentre(k), k.size(), 0);
        m_imageView->show();
    });
}

void JXFullscreenImageViewController::animateTo(
    const QString &type, const QRectF &target, qreal extraDegrees, std::function<void()> done)
{
    const QPointF fromPosition = m_imageView->layerPosition();
    const QSizeF fromBounds = m_imageView->layerBounds();
    const qreal fromDegrees = m_imageView->rotation();
    const QPointF toPosition(
        std::floor(target.width() / 2) + target.x(), std::floor(target.height() / 2) + target.y());
    const bool upright = m_toOrientation == 1 || m_toOrientation == 2;
    const QSizeF toBounds = upright ? target.size() : target.size().transposed();
    const qreal toDegrees = fromDegrees + extraDegrees;

    // The small picture is hidden as the copy takes off, so it isn't seen twice; closing shows it
    // again at the end.
    if (type == QLatin1String("expand") && m_liftedImageView)
        m_liftedImageView->hide();
    emit animationStarted(type);
    m_animation.start(
        kAnimationMs,
        [=, this](double t) {
            // Position, bounds and angle move together in a straight line: at t = 0.5 each is
            // halfway.
            m_imageView->setLayer(fromPosition + (toPosition - fromPosition) * t,
                fromBounds + (toBounds - fromBounds) * t, fromDegrees + (toDegrees - fromDegrees) * t);
        },
        [this, type, done] {
            // On closing, done() calls deleteLater(), which waits for the event loop, so the
            // signal can still be emitted after it.
            done();
            emit animationStopped(type);
        });
}

void JXFullscreenImageViewController::onDismiss()
{
    // A tap, a notification or the session tie can each ask to close; the first one wins. Without
    // a window there is nothing to close.
    if (m_dismissing || !m_keyWindow)
        return;
    m_dismissing = true;
    // The present zoom and scroll are part of where the picture starts from.
    const QRectF r = rectInWindow(m_imageView->parentWidget() ? m_imageView->parentWidget() : m_containerView,
        QRectF(m_imageView->geometry()));
    m_animation.cancel();
    // Takes the black background away at once, so the picture flies back over the opener's screen.
    hide();
    const int o = interfaceOrientation();
    m_imageView->setParent(m_keyWindow);
    m_imageView->setLayer(
        flooredCentre(r), (o == 1 || o == 2) ? r.size() : r.size().transposed(), orientationDegrees(o));
    m_imageView->show();
    m_imageView->raise();
    m_fromOrientation = o;
    m_toOrientation = m_presentingOrientation;

    // If the lifted view has gone, the picture stays where it is for the length of the animation.
    const QRectF l = m_liftedImageView ? rectInWindow(m_liftedImageView, m_liftedImageView->rect()) : r;
    const qreal turn = (quarterTurns(m_fromOrientation) - quarterTurns(m_toOrientation)) * 90.0;
    animateTo(QStringLiteral("contract"), l, turn, [this] {
        if (m_liftedImageView)
            m_liftedImageView->show();
        // Runs after the lifted view is shown, so a block that hides it, as in presentFromPhoto(),
        // has the last word.
        if (m_finishBlock)
            m_finishBlock();
        m_imageView->hide();
        // Taken from the window so that the destructor, reached through deleteLater(), deletes it.
        m_imageView->setParent(nullptr);
        deleteLater();
    });
}

void JXFullscreenImageViewController::showLargePicture(const QImage &image)
{
    m_activity->stopAnimating();
    // After a failed load the small picture stays; the spinner stops either way.
    if (!image.isNull())
        m_imageView->setPixmap(QPixmap::fromImage(image));
}

void JXFullscreenImageViewController::fetchLargePicture()
{
    QPointer<JXFullscreenImageViewController> self(this);
    // Copied here so the worker doesn't read the member of a viewer that may be gone. For the same
    // reason self is checked only on the main thread.
    const QString url = m_large;
    platform::dispatch_global_async([self, url] {
        platform::ImageCache *cache = platform::ImageCache::sharedInstance();
        const QImage cached = cache->imageFromDiskCacheForKey(url);
        if (!cached.isNull()) {
            platform::dispatch_main_async([self, cached] {
                if (self)
                    self->showLargePicture(cached);
            });
            return;
        }
        const QImage loaded = cache->loadImageSync(url);
        platform::dispatch_main_async([self, loaded, url, cache] {
            // Stored even when the viewer has closed meanwhile, so the loaded picture isn't
            // wasted.
            if (!loaded.isNull())
                cache->storeImage(loaded, url);
            if (self)
                self->showLargePicture(loaded);
        });
    });
}

void JXFullscreenImageViewController::viewDownloaded(const QString &url)
{
    QPointer<JXFullscreenImageViewController> self(this);
    platform::ImageCache::sharedInstance()->loadImage(url, [self](const QImage &image) {
        if (self && !image.isNull())
            self->m_imageView->setPixmap(QPixmap::fromImage(image));
    });
    m_activity->stopAnimating();
}
