#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "platform/TimerSource.h"
#include "ui/FrameAnimation.h"
#include "platform/Hooks.h"

class ImageButton;
class CallingFootView;
class CallingMidView;

// What the bands of the call view share: the call's direction (1 outgoing, 2 incoming) and number.
class CallingBaseView : public QWidget
{
    Q_OBJECT
public:
    explicit CallingBaseView(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }
    int callDir() const { return m_callDir; }
    QString callNumber() const { return m_callNumber; }

protected:
    int m_callDir = 0;
    QString m_callNumber;
};

class CallingFootViewDelegate
{
public:
    virtual ~CallingFootViewDelegate() = default;
    virtual void callingFootViewEndAction(CallingFootView *foot, QWidget *control) = 0;
    virtual void callingFootViewRefuseAction(CallingFootView *foot, QWidget *control) = 0;
    virtual void callingFootViewAcceptAction(CallingFootView *foot, QWidget *control) = 0;
};

class CallingMidViewDelegate
{
public:
    virtual ~CallingMidViewDelegate() = default;
    virtual void callingMidTapAction(CallingMidView *mid, QWidget *control) = 0;
};

// What the live call screen does for the operate strip; the call screen installs these while it lives.
struct CallScreenHooks : HookTable<CallScreenHooks>
{
    // The app calls every member on the GUI thread.
    Hook<void()> p2pGroupChatAction { this, "p2pGroupChatAction" };
    // The proximity sensor that darkens the screen at the ear (and keeps the idle timer off).
    Hook<void()> proximityMonitorStart { this, "proximityMonitorStart" };
    Hook<void()> proximityMonitorStop { this, "proximityMonitorStop" };
};

// A picture drawn scaled about its centre, for the pulsing avatar and its glow. A pulse asks for a new
// scale on every animation frame; the widget repaints only when the picture's size in device pixels
// changes, and draws the picture at each such size once (rounded, shadowed, smoothly scaled), so that a
// frame of the pulse is one plain copy.
class ScaledPicture : public QWidget
{
    Q_OBJECT
public:
    explicit ScaledPicture(QWidget *parent = nullptr);
    void setPixmap(const QPixmap &pixmap);
    QPixmap pixmap() const { return m_pixmap; }
    void setScale(qreal scale);
    qreal scale() const { return m_scale; }
    void setCornerRadius(int radius);
    void setShadow(bool shadow);
    // How many sizes of the picture have been drawn since its picture, corners or shadow last changed.
    int drawnSizes() const { return int(m_frames.size()); }
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The picture's size in device pixels at this scale.
    QSize shownSize(qreal scale) const;
    // The whole widget with the picture at this size, drawn the first time it is asked for.
    const QPixmap &frame(const QSize &shown);
    void forgetFrames();

    QPixmap m_pixmap;
    qreal m_scale = 1.0;
    int m_radius = 0;
    bool m_shadow = false;
    std::vector<std::pair<QSize, QPixmap>> m_frames;
};

// The top band: signal icon, peer name and "免费通话".
class CallingHeadView : public CallingBaseView
{
    Q_OBJECT
public:
    static constexpr int kNameFontSize = 26;
    static constexpr int kNameMinFontSize = 14;

    explicit CallingHeadView(QWidget *parent = nullptr);
    void contactSetting(const QString &number);
    void changeSignalStatusWithLevel(int level);

    QLabel *contactNameLabel() const { return m_contactNameLabel; }
    QString signalImageName() const { return m_signalImageName; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_signalImageView = nullptr;
    QLabel *m_contactNameLabel = nullptr;
    QLabel *m_freeCallLabel = nullptr;
    QString m_signalImageName;
};

// The middle band: avatar with its pulse, the state text or talk timer, the transfer tip.
class CallingMidView : public CallingBaseView
{
    Q_OBJECT
public:
    static constexpr int kPulseMs = 1000;
    // The pulse moves its pictures by a pixel or two per step at this pace, a fifth of the display's: a
    // ringing call's cost in the window is mostly its pulse (at a third of the display's pace it cost
    // the GUI thread as much again as the rest of the ringing), and a slow breath shows no smoother
    // faster.
    static constexpr int kPulseFrameMs = 80;
    // The avatar's place and the glow around it, in points.
    static constexpr QSize kHeadSize { 105, 105 };
    static constexpr QSize kHeadGlowSize { 125, 125 };

    explicit CallingMidView(QWidget *parent = nullptr);
    ~CallingMidView() override;

    void contactHeadSet(const QString &number);
    void setCallStatusTip(int status);
    void setIncomingCallStatusTip();
    void setP2P2GroupChatTipMessage(const QString &text);
    void beginHeadAnimating();
    void stopHeadAnimating();
    void startSecondTimer();
    void stopSecondTimer();
    void midViewPeerAccept();
    void showNetChangeAnimation() { }
    void animatinoHideTipLabel() { }

    int p2pCallSeconds() const { return m_p2pCallSeconds; }
    bool isHeadAnimating() const { return m_headAnimating; }
    bool isSecondTimerRunning() const { return m_secondTimer.isActive(); }
    QString callStatusText() const { return m_callStatusBtn->text(); }
    QLabel *callStatusLabel() const { return m_callStatusBtn; }
    QLabel *p2p2GroupChatLabel() const { return m_p2p2GroupChatBtn; }
    QLabel *netChangTipLabel() const { return m_netChangTipLabel; }
    ScaledPicture *headImage() const { return m_uiImageHead; }
    ScaledPicture *headBackground() const { return m_uiImageHeadBackground; }
    bool userBigImageHaveDownloaded() const { return m_userBigImageHaveDoownloaded; }

    CallingMidViewDelegate *delegate = nullptr;

private:
    void pulse(bool shrinking);
    void tick();

    ScaledPicture *m_uiImageHead = nullptr;
    ScaledPicture *m_uiImageHeadBackground = nullptr;
    ScaledPicture *m_uiImageHeadBig = nullptr;
    QLabel *m_callStatusBtn = nullptr;
    QLabel *m_p2p2GroupChatBtn = nullptr;
    QLabel *m_netChangTipLabel = nullptr;
    platform::CancellableTimer m_secondTimer;
    FrameAnimation m_pulse;
    bool m_headAnimating = false;
    int m_p2pCallSeconds = 0;
    bool m_userBigImageHaveDoownloaded = false;
};

// One cell of the operate strip: a 70 x 70 button over its title, which is pressed as the button.
class OperateCellView : public QWidget
{
    Q_OBJECT
public:
    explicit OperateCellView(QWidget *parent = nullptr);
    void setBackgroundImages(const QPixmap &normal, const QPixmap &highlighted);
    void setOperateViewTitle(const QString &title);
    ImageButton *buttonView() const { return m_buttonView; }
    QLabel *titleLabel() const { return m_titleLabel; }

private:
    ImageButton *m_buttonView = nullptr;
    QLabel *m_titleLabel = nullptr;
};

// The operate strip: group call, loudspeaker, mute.
class CallingOperateView : public CallingBaseView
{
    Q_OBJECT
public:
    // Loudspeaker taps closer together than this to the last accepted one are ignored.
    static constexpr std::int64_t kHandsfreeGuardMs = 500;

    explicit CallingOperateView(QWidget *parent = nullptr);
    void initModeWithCallDir(int dir);
    void showCallingUI();
    void setGroupChatButtonEnable(int enable);
    void operateViewPeerAccept() { setGroupChatButtonEnable(1); }
    void handsfreeAction();
    void muteAction();

    OperateCellView *groupChatButton() const { return m_groupChatButton; }
    OperateCellView *handsfreeButton() const { return m_btnHandsfree; }
    OperateCellView *muteButton() const { return m_btnMute; }
    bool btnHandsfreeIsDown() const { return m_btnHandsfreeIsDown; }
    bool btnMuteIsDown() const { return m_btnMuteIsDown; }

private:
    void groupChatAction();
    void showHandsfreePictures();
    void showMutePictures();

    OperateCellView *m_groupChatButton = nullptr;
    OperateCellView *m_btnHandsfree = nullptr;
    OperateCellView *m_btnMute = nullptr;
    bool m_btnHandsfreeIsDown = false;
    bool m_btnMuteIsDown = false;
    bool m_hasPreHandfreeDate = false;
    std::int64_t m_preHandfreeDate = 0;
};

// The foot band: end, or refuse and accept. Each button acts once per foot view.
class CallingFootView : public CallingBaseView
{
    Q_OBJECT
public:
    explicit CallingFootView(QWidget *parent = nullptr);
    void initModeWithCallDir(int dir);
    void showCallingUI();
    void forbidEndButton();

    ImageButton *endButton() const { return m_btnEnd; }
    ImageButton *refuseButton() const { return m_btnRefuse; }
    ImageButton *acceptButton() const { return m_btnAccept; }

    CallingFootViewDelegate *delegate = nullptr;

private:
    using FootAction = void (CallingFootViewDelegate::*)(CallingFootView *, QWidget *);

    ImageButton *m_btnEnd = nullptr;
    ImageButton *m_btnRefuse = nullptr;
    ImageButton *m_btnAccept = nullptr;
    bool m_multiClickFlag1 = false;
    bool m_multiClickFlag2 = false;
    bool m_multiClickFlag3 = false;
};
