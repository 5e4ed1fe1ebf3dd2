#pragma once

#include <QLabel>
#include <QString>

#include <cstdint>
#include <optional>

#include "grouptalk/GroupChatBaseView.h"
#include "platform/TimerSource.h"

class GroupChatDelegate;
class ImageButton;
class WavefromView;

// The in-call screen's bottom bar: the microphone level, the hands-free and mute toggles and the call
// clock. Hands-free and mute start off at every call.
class GroupChatFootView : public GroupChatBaseView
{
    Q_OBJECT
public:
    // Hands-free taps closer together than this after the last one that acted are ignored.
    static constexpr std::int64_t kHandsFreeGuardMs = 500;
    static constexpr int kClockTickMs = 1000;

    GroupChatFootView(const QRect &frame, GroupChatDelegate *delegate, QWidget *parent = nullptr);
    ~GroupChatFootView() override;

    void setDelegate(GroupChatDelegate *delegate) { m_delegate = delegate; }
    // Hands-free on as the user's own started call is entered.
    void enterGroupChatFreeHand();
    // Starts the call clock unless it runs already.
    void userEnterGroupChatInFootView();
    // Stops the clock and sets its seconds to 0; the clock line keeps its text.
    void stopSecondTimer();
    // Only isCreate is used: the tip line shows for the call's creator.
    void setGroupChatFootViewByHaveMic(bool haveMic, bool isFixMic, bool isCreate);
    int getGroupChatSeconds() const { return m_groupCallSeconds; }
    // "hh:mm:ss", the hours not limited to two digits.
    static QString clockText(int seconds);

    void handsFreeTapped();
    void muteTapped();
    // Show a switch changed elsewhere (the call's own controls), without switching anything.
    void showHandsFree(bool on);
    void showMicMute(bool mute);

    bool btnHandsfreeIsDown() const { return m_btnHandsfreeIsDown; }
    bool btnMuteIsDown() const { return m_btnMuteIsDown; }
    bool isClockRunning() const { return m_secondTimer.isActive(); }
    WavefromView *wavefrom() const { return m_wavefrom; }
    ImageButton *freeHandBtn() const { return m_freeHandBtn; }
    ImageButton *muteBtn() const { return m_muteBtn; }
    QLabel *callTimeLabel() const { return m_callTimeLabel; }
    QLabel *groupChatTipLabel() const { return m_groupChatTipLabel; }
    // The background picture each toggle shows now.
    QString freeHandImageName() const { return m_freeHandImage; }
    QString muteImageName() const { return m_muteImage; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutChildren();
    void setDefaultStatus();
    void setFreeHandImage(const QString &name);
    void setMuteImage(const QString &name);
    void tick();

    GroupChatDelegate *m_delegate = nullptr;
    bool m_btnHandsfreeIsDown = false;
    bool m_btnMuteIsDown = false;
    std::optional<std::int64_t> m_preHandfreeMs;
    QLabel *m_groupChatTipLabel = nullptr;
    platform::CancellableTimer m_secondTimer;
    int m_groupCallSeconds = 0;
    WavefromView *m_wavefrom = nullptr;
    ImageButton *m_freeHandBtn = nullptr;
    ImageButton *m_muteBtn = nullptr;
    QLabel *m_callTimeLabel = nullptr;
    QString m_freeHandImage;
    QString m_muteImage;
};
