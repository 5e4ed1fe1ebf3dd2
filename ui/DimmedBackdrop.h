#pragma once

#include <QWidget>

// The one dimmed layer laid over a view under alerts, action sheets and enlarged pictures: it covers
// the whole view, follows the view's size, darkens it with black of the given strength and keeps presses
// from reaching what lies beneath. Content laid on it is placed again whenever it takes a new size.
class DimmedBackdrop : public QWidget
{
    Q_OBJECT
public:
    // The dimming of the system-style alerts and sheets (black at 40 %).
    static constexpr qreal kAlertDimming = 0.4;

    explicit DimmedBackdrop(qreal dimming = kAlertDimming, QWidget *parent = nullptr);

    qreal dimming() const { return m_dimming; }
    // 0 (clear) to 1 (black); owners animate it to fade the layer in and out.
    void setDimming(qreal dimming);
    // Lays the layer over the whole of view, in front of it, shown.
    void cover(QWidget *view);

protected:
    // Places the content after the layer took a new size.
    virtual void layoutOverView() { }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qreal m_dimming = kAlertDimming;
};
