#pragma once

#include <QPixmap>
#include <QWidget>

// A picture view. Like a layer, it has a position (its centre), bounds and a rotation; its frame is the
// box around the turned bounds. Taps are reported when enabled.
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

    void setLayer(const QPointF &position, const QSizeF &bounds, qreal degrees);
    QPointF layerPosition() const { return m_position; }
    QSizeF layerBounds() const { return m_bounds; }
    qreal rotation() const { return m_degrees; }

signals:
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPixmap m_pixmap;
    int m_contentMode = ScaleToFill;
    QColor m_background;
    qreal m_cornerRadius = 0;
    bool m_tapEnabled = false;
    bool m_pressed = false;
    QRect m_layerFrame;
    QPointF m_position;
    QSizeF m_bounds;
    qreal m_degrees = 0;
};
