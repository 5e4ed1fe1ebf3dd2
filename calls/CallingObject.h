#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QMap>

#include "calls/ConfCallback.h"
#include "calls/PjSipDelegate.h"
#include "platform/TimerSource.h"
#include "ui/AlertView.h"
#include "ui/ZuAlertView.h"

namespace platform {
class SerialQueue;
}

// Calls the call-event hub makes into features built after it. Each feature installs its part at
// start-up; an empty hook is skipped (a lookup answers "nothing known").
struct CallingObjectHooks
{
    // Call alerts: the numbers the add-to-contacts prompt was shown for.
    std::function<bool(const QString &number)> callAlertExistsByNum;
    std::function<void(const QString &number)> addCallAlert;
    // The keypad: cellular calls and its own themed alert.
    std::function<bool()> currentDeviceSupportPhone;
    std::function<void(const QString &number)> systemCalling;
    // The address book: the name of the contact that holds exactly this number ("" when it has no
    // name), nothing when none does; adding a number with the editor over the dial tab; the friend
    // match of an "add_friend" push (the whole decoded message).
    std::function<std::optional<QString>(const QString &number)> contactByNumber;
    std::function<void(const QString &number)> addOneContact;
    std::function<void(const QString &message)> friendReverseMatch;
    // Group data: the caller's nickname in a group; a group's row and tip.
    std::function<QString(const QString &groupId, const QString &userId)> groupNickName;
    std::function<void(const QVariantMap &params)> addOrInsertGroupChat;
    // The group-call screens.
    std::function<void(const QString &caller, const QString &groupId, const QString &sessionId, int callDir,
        const QStringList &invitedUsers, bool isP2P2Group)>
        startGroupChat;
    std::function<void(const QString &groupId, const QString &sessionId)> endGroupChat;
    // Whether a group-call screen exists.
    std::function<bool()> hasGroupCallScreen;
    std::function<void(
        const QMap<QString, UserStatus> &members, const QString &groupId, const QString &sessionId)>
        userStatusChanged;
    std::function<void(const QString &groupId, const QString &sessionId)> userEntedGroupChat;
    std::function<void(const QVariantList &userIds)> haveLowVersionIDs;
    std::function<void(const QString &sessionId)> haveNewSessionID;
    std::function<void(const QString &content)> inviteUserOver;
    // Profiles: the cached profile's phone number and nickname of a user ("" when unknown).
    std::function<QString(const QString &userId)> profileNickName;
    std::function<QString(const QString &userId)> profilePhoneNumber;
    // The More screen's part of a kick-off: closes the call screen, drops the SIP account without
    // un-registering, presents the login entry.
    std::function<void()> kickingCurrentCount;
    // The login screens' flag that asks for the password again.
    std::function<void(bool)> setPasswordErrorReLoginFlag;
    // The birthday greeting over the whole window.
    std::function<void()> showFriendBirthdayTips;

    static CallingObjectHooks &instance();
};

// The one receiver of the session manager's call and conference events: it opens, steers and closes
// the two-party call screen, raises the failure alerts, carries out the commands the service pushes,
// and offers the follow-up prompts after a call. Every event and operation runs on the GUI thread.
class CallingObject : public PjSipDelegate,
                      public ConfCallbackDelegate,
                      public ZuAlertViewDelegate,
                      public AlertViewDelegate
{
public:
    static constexpr int kInviteDelayMs = 7000;
    static constexpr int kLocalNotificationDelayMs = 2000;
    static constexpr int kFriendMatchDelayMs = 1000;
    // Pushed commands are small; anything larger is not one of the service's.
    static constexpr qsizetype kMaxPushBody = 64 * 1024;

    enum AlertTag { kFailureTag = 1, kAddFriendTag = 2, kUpgradeTag = 2, kInviteTag = 3, kKickOffTag = 4 };

    static CallingObject *sharedInstance();
    // Drops the instance with its alerts and pending work (the app's exit path; a test's end).
    static void shutDown();
    ~CallingObject() override;

    // PjSipDelegate
    void IncomingCallNotify(
        const QString &callerUserId, const QString &displayName, const QString &incomingCallID) override;
    void CallStateNotify(int state) override;
    void MessageRecieved(const QString &body) override;
    void NetStateReportDuringCall(int level) override;
    void MessageStatus(
        const QString &callId, const QString &to, const QString &body, int status, int scode) override;
    void LoginSipTokenError() override;
    void wifi2HighSpeedWhenCalling() override;

    // ConfCallbackDelegate
    void groupChatInviting(const QString &inviter, const QString &groupId, const QString &sessionId,
        const QString &callId) override;
    void groupP2PInvitedEnter(
        const QString &userId, const QString &groupId, const QString &sessionId, int status) override;
    void groupChatEnding(const QString &groupId, const QString &sessionId, int code) override;
    void groupChatUserStatus(const QString &userId, const QString &groupId, const QString &sessionId,
        const QMap<QString, UserStatus> &members) override;
    void groupChatEnter(const QString &groupId, const QString &sessionId) override;
    void groupChatErrorWithCaller(const QString &userId, const QString &groupId, const QString &sessionId,
        int code, const QString &detail) override;

    // Offered to the call screen and others.
    void performAlert(int status);
    void transformTurnPhoneAlert();
    void transformSystemCall();
    void alertAddFriend();
    void alertInviteFriendDelay();
    void alertInviteFriend();
    void cancelAllTransform();
    void viewHideZuAlert();
    void upgrade();
    void sendWeixinShare();
    bool isWeiXinAvalable();
    void mainThreadKickOffUserByTips(const QString &tips);

    // The themed alert shown last (nullptr once it has gone) and the system-style alert shown last.
    ZuAlertView *zuAlertView() const { return m_zuAlertView; }
    AlertView *systemAlertView() const { return m_systemAlert; }
    int zuAlertTag() const { return m_zuAlertTag; }
    int systemAlertTag() const { return m_systemAlertTag; }

    static QString failureMessage(int status);
    // The member text of the group-call log.
    static QString userStatusDebugStrByDict(const QMap<QString, UserStatus> &members);
    // The number without the user's own country code in front.
    static QString cutOwnCountryCode(const QString &number);

    // ZuAlertViewDelegate, AlertViewDelegate
    void hideZuAlertViewIsChecked(ZuAlertView *alert, bool isChecked, int isSure) override;
    void ZuAlertViewRetry() override;
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;

private:
    CallingObject();
    void stateReaction(int state);
    void showZuAlert(ZuAlertView *alert, int tag);
    void showSystemAlert(AlertView *alert, int tag);
    void offerUpgrade(int upgradeFlag, const QString &downloadUrl, const QString &content);
    void alertLocalNotification(const QVariantMap &message);
    void reciveMsgForDoSomeThingByCmdType(
        const QString &cmd, const QVariantMap &dic, const QString &messageId);
    void groupNonAcceptAction(const QVariantMap &dic);
    // Runs fn after delayMs unless cancelAllTransform comes first.
    void schedule(int delayMs, std::function<void()> fn);

    std::unique_ptr<platform::SerialQueue> m_delegatequeue;
    QPointer<ZuAlertView> m_zuAlertView;
    int m_zuAlertTag = 0;
    QPointer<AlertView> m_systemAlert;
    int m_systemAlertTag = 0;
    std::vector<std::unique_ptr<platform::CancellableTimer>> m_delayed;
};
