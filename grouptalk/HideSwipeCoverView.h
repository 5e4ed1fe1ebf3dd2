#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

class HideSwipeCoverViewDelegate
{
public:
    virtual ~HideSwipeCoverViewDelegate() = default;
    virtual void hideSwipeCoverViewAction() = 0;
};

// A transparent cover laid over a screen while one of its rows shows its buttons: a tap or a swipe in
// any direction on it asks the delegate to close that row, so the touch never reaches what lies below.
// The delegate is held weakly: it must be a QObject, and once it is gone the cover does nothing.
class HideSwipeCoverView : public QWidget
{
    Q_OBJECT
public:
    explicit HideSwipeCoverView(QWidget *parent = nullptr);

    template<typename Delegate>
    void setSwipeCoverDelegate(Delegate *delegate)
    {
        m_delegateObject = delegate;
        m_delegate = delegate;
    }
    HideSwipeCoverViewDelegate *swipeCoverDelegate() const { return m_delegateObject ? m_delegate : nullptr; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<QObject> m_delegateObject;
    HideSwipeCoverViewDelegate *m_delegate = nullptr;
    bool m_pressed = false;
};
