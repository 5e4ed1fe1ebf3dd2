#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "ui/FrameAnimation.h"

class AspectImageView;
class LoadingSpinner;
class QScrollArea;

// Shows a user's head picture over the whole window: lifts the small picture from the opener's view
// to full size, puts the large picture in its place once at hand (from the image cache or fetched by
// URL), zooms up to 4 times (the wheel zooms about the pointer, a double click zooms in and back out, a
// drag moves the zoomed picture), and on a tap (or "nfDismissHeadView") carries it back to where it came
// from.
class JXFullscreenImageViewController : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAnimationMs = 200;
    static constexpr qreal kMaximumZoomScale = 4.0;

    JXFullscreenImageViewController();
    ~JXFullscreenImageViewController() override;

    // Presents the viewer over the window of the lifted view (which must show a picture) and lifts it.
    void presentOver(AspectImageView *liftedImageView);
    // The person screens' photo tap: puts the lifted view, aspect-fit, over the photo as `screen` shows it,
    // opens a viewer on it (large picture `large`) and hides the lifted view again when the viewer ends.
    static void presentFromPhoto(AspectImageView *lifted, const QWidget *photo, const QWidget *screen,
        bool bigImageHaveDownloaded, const QString &large);
    void onDismiss();
    void viewDownloaded(const QString &url);

    int supportedInterfaceOrientations() const { return m_supportedOrientations; }
    QString large() const { return m_large; }
    void setLarge(const QString &url) { m_large = url; }
    bool bigImageHaveDownloaded() const { return m_bigImageHaveDownloaded; }
    void setBigImageHaveDownloaded(bool downloaded) { m_bigImageHaveDownloaded = downloaded; }
    void setFinishBlock(std::function<void()> block) { m_finishBlock = std::move(block); }
    // Orientations 1 to 4 (portrait, upside down, landscape right, landscape left) of the opener.
    void setPresentingOrientation(int orientation) { m_presentingOrientation = orientation; }
    int fromOrientation() const { return m_fromOrientation; }
    int toOrientation() const { return m_toOrientation; }
    int interfaceOrientation() const { return 1; }

    AspectImageView *imageView() const { return m_imageView; }
    QWidget *containerView() const { return m_containerView; }
    QScrollArea *scrollView() const { return m_scrollView; }
    LoadingSpinner *activity() const { return m_activity; }
    qreal zoomScale() const { return m_zoomScale; }
    void setZoomScale(qreal scale);
    // Zooms keeping the picture's point under viewportPoint (in the scroll view) where it is.
    void zoomAt(qreal scale, const QPointF &viewportPoint);
    // The zoom a double click toggles to from the full-screen fit.
    static constexpr qreal kDoubleTapZoomScale = 2.0;

    // The quarter-turn index of an orientation: 1 → 0, 2 → 2, 3 → 3, 4 → 1.
    static int quarterTurns(int orientation);
    // The turn of a picture shown in an orientation, in degrees.
    static qreal orientationDegrees(int orientation);

signals:
    void animationStarted(const QString &type);
    void animationStopped(const QString &type);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fetchLargePicture();
    void showLargePicture(const QImage &image);
    void animateTo(const QString &type, const QRectF &target, qreal extraDegrees, std::function<void()> done);
    QRectF rectInWindow(const QWidget *view, const QRectF &rect) const;

    QString m_large;
    bool m_bigImageHaveDownloaded = false;
    QPointer<AspectImageView> m_liftedImageView;
    QPointer<QWidget> m_keyWindow;
    int m_supportedOrientations = 30;
    std::function<void()> m_finishBlock;
    QScrollArea *m_scrollView = nullptr;
    QWidget *m_containerView = nullptr;
    AspectImageView *m_imageView = nullptr;
    LoadingSpinner *m_activity = nullptr;
    int m_presentingOrientation = 1;
    int m_fromOrientation = 1;
    int m_toOrientation = 1;
    qreal m_zoomScale = 1.0;
    bool m_dismissing = false;
    QPointF m_panFrom;
    FrameAnimation m_animation;
};
