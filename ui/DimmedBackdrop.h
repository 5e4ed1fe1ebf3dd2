#pragma once

#include <QPointer>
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
    void setVisible(bool visible) override;

protected:
    // Takes the keyboard from what lies beneath (where keys would act on a screen the user cannot
    // reach) until the layer hides, then hands it back; Escape then reaches escapePressed().
    void holdKeyboard();
    // What Escape does on a layer that holds the keyboard: nothing unless the content says.
    virtual void escapePressed() { }
    void keyPressEvent(QKeyEvent *event) override;
    // Places the content after the layer took a new size.
    virtual void layoutOverView() { }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    qreal m_dimming = kAlertDimming;
    QPointer<QWidget> m_focusBefore;
};
