/*
 * Enlarges a tapped picture by animating a second image view inside the given view, while the
 * picture itself stays hidden in its place. Tapping the copy runs the same path backwards, after
 * which the picture shows again and the copy is deleted. One flag covers both directions, so a tap
 * during a running animation is ignored. The backdrop is made on first use and kept, while a fresh
 * copy is made each time.
 */
#include "ui/SmartHeadImageView.h"

#include <QGraphicsDropShadowEffect>

#include "platform/SessionScope.h"
#include "ui/DimmedBackdrop.h"

namespace {

// Moves position and size together. From x 20 to x 0, t = 0.5 gives x 10, and t = 1 gives exactly
// b. t is not clamped here.
QRectF lerp(const QRectF &a, const QRectF &b, double t)
{
    return { a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
        a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t };
}

} // namespace

SmartHeadImageView::SmartHeadImageView(QWidget *showInView, QWidget *parent)
    : AspectImageView(parent)
    , m_showInView(showInView)
{
    initElements();
}

void SmartHeadImageView::initElements()
{
    // Without a view to enlarge in, taps stay unconnected.
    if (!m_showInView)
        return;
    setTapEnabled(true);
    connect(this, &AspectImageView::tapped, this, &SmartHeadImageView::zoomInHeadImage);
}

void SmartHeadImageView::zoomInHeadImage()
{
    if (m_animationIsTranslating || !m_showInView)
        return;
    m_animationIsTranslating = true;
    // A black backdrop, faded in with the picture.
    if (!m_maskView)
        m_maskView = new DimmedBackdrop(0);
    m_maskView->setDimming(0);
    m_maskView->cover(m_showInView);

    // The picture's place in the coordinates of m_showInView, the copy's parent. mapTo needs that
    // view to be an ancestor of this widget.
    const QRectF from(QRectF(mapTo(m_showInView, QPoint(0, 0)), QSizeF(size())));
    auto *zoom = new AspectImageView(m_showInView);
    zoom->setGeometry(from.toRect());
    zoom->setPixmap(pixmap());
    zoom->setContentMode(contentMode());
    zoom->setTapEnabled(true);
    zoom->setBackground(Qt::yellow);
    zoom->setCornerRadius(6);
    connect(zoom, &AspectImageView::tapped, this, &SmartHeadImageView::zoomOutHeadImage);
    if (m_zoomImageView)
        m_zoomImageView->deleteLater();
    m_zoomImageView = zoom;
    zoom->show();
    zoom->raise();
    hide();
    // An enlarged picture does not outlive its session over the next account's screens.
    platform::SessionScope::tie(this, [this] {
        // Put back by the user meanwhile: nothing is enlarged.
        if (!m_zoomImageView)
            return;
        m_animation.cancel();
        m_animationIsTranslating = false;
        if (m_maskView)
            m_maskView->hide();
        if (m_zoomImageView)
            m_zoomImageView->deleteLater();
        m_zoomImageView.clear();
        show();
    });

    const qreal w = m_showInView->width();
    const qreal h = m_showInView->height();
    // A square of the view's full width, centred vertically: a 320 by 568 view gives y 124 and
    // side 320. A view wider than tall gives a negative y, so top and bottom are cut off.
    const QRectF to(0, (h - w) / 2, w, w);
    m_animation.start(
        kAnimationMs,
        [this, from, to](double t) {
            m_maskView->setDimming(t);
            m_zoomImageView->setGeometry(lerp(from, to, t).toRect());
        },
        [this] { m_animationIsTranslating = false; });
}

void SmartHeadImageView::zoomOutHeadImage()
{
    if (m_animationIsTranslating || !m_maskView || m_maskView->isHidden() || !m_zoomImageView)
        return;
    m_animationIsTranslating = true;
    // Worked out again instead of kept from the enlargement, so the copy returns to where the
    // picture is now.
    const QRectF to(QRectF(mapTo(m_showInView, QPoint(0, 0)), QSizeF(size())));
    const QRectF from(m_zoomImageView->geometry());
    m_animation.start(
        kAnimationMs,
        [this, from, to](double t) {
            m_maskView->setDimming(1 - t);
            m_zoomImageView->setGeometry(lerp(from, to, t).toRect());
        },
        [this] {
            show();
            m_animationIsTranslating = false;
            // The backdrop stays, hidden, for the next enlargement; the copy goes.
            m_maskView->hide();
            m_zoomImageView->deleteLater();
            // deleteLater leaves the pointer set until the event loop runs, and a null pointer is
            // what marks the picture as not enlarged.
            m_zoomImageView.clear();
        });
}

void SmartHeadImageView::useDefaultShaow()
{
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 128));
    shadow->setOffset(0, 1);
    shadow->setBlurRadius(2);
    // The widget takes ownership of the effect and deletes the one set before, so repeated calls
    // do not pile up shadows.
    setGraphicsEffect(shadow);
}

void SmartHeadImageView::useDefaultcornerRadius()
{
    setCornerRadius(6);
}
