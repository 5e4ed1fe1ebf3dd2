/*
 * Builds the bar at the bottom of the call screen and keeps two toggles, a level display and a
 * one-second clock in step with the call. A tap changes the toggle's picture and flag here, then
 * passes the new state to the delegate; the show methods change only the picture and flag, for
 * switches made elsewhere. The clock runs from userEnterGroupChatInFootView until stopSecondTimer,
 * and each tick arms the next. The delegate may be null, in which case the bar still changes its
 * own look.
 */
#include "grouptalk/GroupChatFootView.h"

#include <QFont>

#include <algorithm>

#include "grouptalk/GroupChatDelegate.h"
#include "grouptalk/WavefromView.h"
#include "ui/Image.h"
#include "ui/ImageButton.h"

namespace {

const QString kHandFreeOff = QStringLiteral("group_call_foot_handFree_n.png");
const QString kHandFreeOn = QStringLiteral("group_call_foot_handFree_h.png");
const QString kMuteOff = QStringLiteral("group_call_foot_mute_n.png");
const QString kMuteOn = QStringLiteral("group_call_foot_mute_h.png");

// Builds the style the tip and the clock share; the parent owns the label, so nobody deletes it by
// hand.
QLabel *greyLabel(QWidget *parent, int size)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: transparent; color: rgb(176, 176, 176);"));
    // Texts only: a touch goes to whatever lies under them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = label->font();
    font.setPixelSize(size);
    label->setFont(font);
    return label;
}

} // namespace

GroupChatFootView::GroupChatFootView(const QRect &frame, GroupChatDelegate *delegate, QWidget *parent)
    : GroupChatBaseView(parent)
    , m_delegate(delegate)
{
    setGeometry(frame);
    m_wavefrom = new WavefromView(this);
    m_wavefrom->startDisplay();

    m_freeHandBtn = new ImageButton(this);
    setFreeHandImage(kHandFreeOff);
    connect(m_freeHandBtn, &QAbstractButton::clicked, this, &GroupChatFootView::handsFreeTapped);
    m_muteBtn = new ImageButton(this);
    setMuteImage(kMuteOff);
    connect(m_muteBtn, &QAbstractButton::clicked, this, &GroupChatFootView::muteTapped);

    m_groupChatTipLabel = greyLabel(this, 13);
    setDefaultStatus();
    m_callTimeLabel = greyLabel(this, 14);
    m_callTimeLabel->setText(QStringLiteral("00:00:00"));
    layoutChildren();
}

// The screen gets its final width only once it is presented over the window.
void GroupChatFootView::resizeEvent(QResizeEvent *)
{
    layoutChildren();
}

// Runs once at construction and again on each resize, because the mute button and the middle
// column depend on the width.
void GroupChatFootView::layoutChildren()
{
    const int w = width();
    const int h = height();
    m_freeHandBtn->setGeometry(12, h - 49, 95, 43);
    m_muteBtn->setGeometry(w - 105, h - 49, 95, 43);
    // The tip and the clock take the column between the two toggles, never the toggles themselves.
    const int left = m_freeHandBtn->geometry().right() + 1;
    // At width 320 the column starts at 107 and the mute button at 215, which leaves 108; below
    // width 212 the difference would turn negative, so it is held at 0.
    const int middle = std::max(0, m_muteBtn->geometry().left() - left);
    m_groupChatTipLabel->setGeometry(left, 41, middle, 30);
    m_callTimeLabel->setGeometry(left, 48, middle, 15);
}

GroupChatFootView::~GroupChatFootView()
{
    // Ends the display started in the constructor, then cancels the timer, whose callback holds
    // this view's bare pointer.
    m_wavefrom->stopDisplay();
    stopSecondTimer();
}

void GroupChatFootView::setDefaultStatus()
{
    m_groupChatTipLabel->hide();
}

void GroupChatFootView::setFreeHandImage(const QString &name)
{
    // The name is kept beside the picture so that freeHandImageName can tell which one shows. Both
    // of the button's images are the same, so its look follows the switch and not the press.
    m_freeHandImage = name;
    const QPixmap picture = Image::imageNamed(name);
    m_freeHandBtn->setBackgroundImages(picture, picture);
}

void GroupChatFootView::setMuteImage(const QString &name)
{
    m_muteImage = name;
    const QPixmap picture = Image::imageNamed(name);
    m_muteBtn->setBackgroundImages(picture, picture);
}

void GroupChatFootView::handsFreeTapped()
{
    // Only a tap that acts moves the guard's start. With taps at 1000, 1400 and 1600 ms, the
    // second is dropped (400 < 500) and the third acts, being 600 ms after the first.
    const std::int64_t now = platform::TimerSource::instance()->nowMs();
    if (m_preHandfreeMs && now - *m_preHandfreeMs < kHandsFreeGuardMs)
        return;
    m_preHandfreeMs = now;
    // Off the loudspeaker the phone is held to the ear again, so the proximity sensor comes back.
    if (m_btnHandsfreeIsDown) {
        setFreeHandImage(kHandFreeOff);
        if (m_delegate)
            m_delegate->proximityMonitorStart();
    } else {
        setFreeHandImage(kHandFreeOn);
        if (m_delegate)
            m_delegate->proximityMonitorStop();
    }
    // Flipped before the delegate is told, so setHandsFree receives the new state.
    m_btnHandsfreeIsDown = !m_btnHandsfreeIsDown;
    if (m_delegate)
        m_delegate->setHandsFree(m_btnHandsfreeIsDown);
}

// Sets the state instead of flipping it, so a repeated call leaves hands-free on. It neither
// checks nor starts the tap guard.
void GroupChatFootView::enterGroupChatFreeHand()
{
    m_btnHandsfreeIsDown = true;
    if (m_delegate)
        m_delegate->setHandsFree(true);
    setFreeHandImage(kHandFreeOn);
    if (m_delegate)
        m_delegate->proximityMonitorStop();
}

void GroupChatFootView::muteTapped()
{
    // showMicMute stores the new flag, so the delegate call after it must read the flag only then.
    showMicMute(!m_btnMuteIsDown);
    if (m_delegate)
        m_delegate->setMicMute(m_btnMuteIsDown);
}

void GroupChatFootView::showMicMute(bool mute)
{
    m_wavefrom->setHiddenWave(mute);
    setMuteImage(mute ? kMuteOn : kMuteOff);
    m_btnMuteIsDown = mute;
}

void GroupChatFootView::showHandsFree(bool on)
{
    setFreeHandImage(on ? kHandFreeOn : kHandFreeOff);
    m_btnHandsfreeIsDown = on;
}

void GroupChatFootView::userEnterGroupChatInFootView()
{
    // Entering again during a call must not set the running count back to 0.
    if (m_secondTimer.isActive())
        return;
    m_groupCallSeconds = 0;
    m_secondTimer.start(kClockTickMs, [this] { tick(); });
}

// The clock counts ticks and does not measure elapsed time, so a late tick delays the ones after
// it.
void GroupChatFootView::tick()
{
    ++m_groupCallSeconds;
    m_callTimeLabel->setText(clockText(m_groupCallSeconds));
    m_secondTimer.start(kClockTickMs, [this] { tick(); });
}

QString GroupChatFootView::clockText(int seconds)
{
    // For example, 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds: "01:02:05".
    return QString::asprintf("%02d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
}

void GroupChatFootView::stopSecondTimer()
{
    m_secondTimer.cancel();
    m_groupCallSeconds = 0;
}

void GroupChatFootView::setGroupChatFootViewByHaveMic(bool, bool, bool isCreate)
{
    m_groupChatTipLabel->setVisible(isCreate);
}
