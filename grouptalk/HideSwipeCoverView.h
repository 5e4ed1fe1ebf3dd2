#pragma once

#include <QPointF>
#include <QPointer>
#include <QRect>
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

// The two covers of a screen with an open row, made on first use: one over everything above the row
// and one over everything below it, both handing touches to the screen's delegate.
struct SwipeCovers
{
    HideSwipeCoverView *up = nullptr;
    HideSwipeCoverView *down = nullptr;

    template<typename Delegate>
    void showAround(QWidget *host, Delegate *delegate, const QRect &above, const QRect &below)
    {
        if (!up) {
            up = new HideSwipeCoverView(host);
            up->setObjectName(QStringLiteral("upCoverView"));
            up->setSwipeCoverDelegate(delegate);
            down = new HideSwipeCoverView(host);
            down->setObjectName(QStringLiteral("downCoverView"));
            down->setSwipeCoverDelegate(delegate);
        }
        up->setGeometry(above);
        down->setGeometry(below);
        for (HideSwipeCoverView *cover : { up, down }) {
            cover->show();
            cover->raise();
        }
    }

    void hide()
    {
        for (HideSwipeCoverView *cover : { up, down }) {
            if (cover)
                cover->hide();
        }
    }
};
