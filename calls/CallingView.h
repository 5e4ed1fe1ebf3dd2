#pragma once

#include "calls/CallBackground.h"
#include "calls/CallingBands.h"

class CallingView;
class QPainter;

// What the call screen does with the taps the call view reports.
class CallingViewDelegate
{
public:
    virtual ~CallingViewDelegate() = default;
    virtual void callingViewEndAction(CallingView *view, QWidget *control) = 0;
    virtual void callingViewRefuseAction(CallingView *view, QWidget *control) = 0;
    virtual void callingViewAcceptAction(CallingView *view, QWidget *control) = 0;
    virtual void callingViewTapHeadAction(CallingView *view, QWidget *control) = 0;
};

// The two-party call view: over the background picture, from top to bottom, the head (peer name,
// signal), the middle (avatar, state text or talk timer), the operate strip (group call, loudspeaker,
// mute) and the foot (end, or refuse and accept). The call screen talks only to this view.
class CallingView : public CallingBaseView, public CallingFootViewDelegate, public CallingMidViewDelegate
{
    Q_OBJECT
public:
    // The view takes its parent's size (a phone-sized screen when there is none).
    explicit CallingView(QWidget *parent = nullptr, const QSize &screen = QSize());

    void initModeUIWithCallDir(int dir);
    void setCallStatusTipsByCallStatus(int status) { m_callingMidView->setCallStatusTip(status); }
    void setIncomingCallStatusTips() { m_callingMidView->setIncomingCallStatusTip(); }
    void contactSetWithCallNumber(const QString &number);
    void showCallingUI();
    void peerAccept();
    void peerStop();
    void changeSignalStatusWithLevel(int level) { m_callingHeadView->changeSignalStatusWithLevel(level); }
    int getP2PCallSeconds() const { return m_callingMidView->p2pCallSeconds(); }
    void showNetFromWifiTo3GTip() { m_callingMidView->showNetChangeAnimation(); }

    CallingHeadView *callingHeadView() const { return m_callingHeadView; }
    CallingMidView *callingMidView() const { return m_callingMidView; }
    CallingOperateView *callingOperateView() const { return m_callingOperateView; }
    CallingFootView *callingFootView() const { return m_callingFootView; }
    QString backgroundImageName() const { return m_background.imageName(); }
    // Any thread: draws the call screen's built-in pictures on a thread of its own that ends when they
    // are done, and its background at the window's own size, ahead of the first call (see the .cpp).
    static void prefetchPictures();
    // Forgets the pictures drawn ahead (tests: a test that drew them leaves the next one the plain path).
    static void resetForTesting();
    // A call screen's built-in drawing made ahead at this size in points and this pixel ratio; null when
    // there is none (not yet made, another size, or a theme pack in use, whose pictures come first).
    static QPixmap sizedPicture(const QString &name, const QSize &points, qreal ratio);
    // The pixel ratio of the screen the window shows on.
    static qreal screenRatio();

    CallingViewDelegate *delegate = nullptr;

    // CallingFootViewDelegate, CallingMidViewDelegate
    void callingFootViewEndAction(CallingFootView *foot, QWidget *control) override;
    void callingFootViewRefuseAction(CallingFootView *foot, QWidget *control) override;
    void callingFootViewAcceptAction(CallingFootView *foot, QWidget *control) override;
    void callingMidTapAction(CallingMidView *mid, QWidget *control) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CallingHeadView *m_callingHeadView = nullptr;
    CallingMidView *m_callingMidView = nullptr;
    CallingOperateView *m_callingOperateView = nullptr;
    CallingFootView *m_callingFootView = nullptr;
    CallBackground m_background;
};
