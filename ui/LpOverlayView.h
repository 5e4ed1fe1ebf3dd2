#pragma once

#include <QPointer>
#include <QWidget>

class LpOverlayView;

class LpOverlayViewDelegate
{
public:
    virtual ~LpOverlayViewDelegate() = default;
    // The widget that should get a touch at point (in the overlay); nullptr lets it through.
    virtual QWidget *overlayViewDidHitTest(LpOverlayView *overlay, const QPoint &point, QEvent *event) = 0;
};

// A plain layer whose delegate decides which widget gets the presses that reach it; without a
// delegate every press goes to the widgets below.
class LpOverlayView : public QWidget
{
    Q_OBJECT
public:
    explicit LpOverlayView(QWidget *parent = nullptr);

    LpOverlayViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(LpOverlayViewDelegate *delegate);
    QWidget *hitTest(const QPoint &point, QEvent *event);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QWidget *widgetBelow(const QPointF &globalPos);
    void forward(QMouseEvent *event);

    LpOverlayViewDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_target;
};
