#pragma once

#include <QPixmap>
#include <QWidget>

#include "platform/TimerSource.h"

// A picture view. Like a layer, it has a position (its centre), bounds and a rotation; its frame is the
// box around the turned bounds. Taps are reported when enabled; with double taps enabled too, a tap is
// reported only once the double-click interval has passed without a second click, so the first click of
// a double click never acts as a tap.
class AspectImageView : public QWidget
{
    Q_OBJECT

public:
    enum ContentMode { ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2 };

    explicit AspectImageView(QWidget *parent = nullptr);

    QPixmap pixmap() const { return m_pixmap; }
    void setPixmap(const QPixmap &pixmap);
    int contentMode() const { return m_contentMode; }
    void setContentMode(int mode);
    void setBackground(const QColor &color);
    void setCornerRadius(qreal radius);
    void setTapEnabled(bool enabled) { m_tapEnabled = enabled; }
    void setDoubleTapEnabled(bool enabled) { m_doubleTapEnabled = enabled; }
    static int doubleTapIntervalMs();

    void setLayer(const QPointF &position, const QSizeF &bounds, qreal degrees);
    QPointF layerPosition() const { return m_position; }
    QSizeF layerBounds() const { return m_bounds; }
    qreal rotation() const { return m_degrees; }

signals:
    void tapped();
    // Where the second click fell, in this view.
    void doubleTapped(const QPointF &point);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // Everything a paint depends on.
    struct Look
    {
        QSize size;
        qreal ratio = 0;
        qint64 pixmapKey = 0;
        int contentMode = 0;
        QColor background;
        qreal cornerRadius = 0;
        QSizeF bounds;
        qreal degrees = 0;
        bool operator==(const Look &) const = default;
    };
    Look look() const;
    void draw(QPainter &painter) const;

    // The last paint, kept while the view looks the same: a picture smoothly scaled into rounded corners
    // costs a paint far more than a copy does, and a carousel repaints its pictures at every frame of a
    // slide. A view whose look changes from paint to paint (a zoom, a turn) draws directly.
    QPixmap m_painted;
    Look m_paintedLook;
    Look m_lastLook;
    QPixmap m_pixmap;
    int m_contentMode = ScaleToFill;
    QColor m_background;
    qreal m_cornerRadius = 0;
    bool m_tapEnabled = false;
    bool m_doubleTapEnabled = false;
    bool m_pressed = false;
    // The press moved further than a tap may, at any time before its release.
    bool m_dragged = false;
    QPointF m_pressPoint;
    platform::CancellableTimer m_singleTapTimer;
    QRect m_layerFrame;
    QPointF m_position;
    QSizeF m_bounds;
    qreal m_degrees = 0;
};
