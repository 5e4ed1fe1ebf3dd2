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

#include "calls/conference/ConfCallback.h"
#include "calls/PjSipDelegate.h"
#include "platform/TimerSource.h"
#include "ui/AlertView.h"
#include "ui/ZuAlertView.h"
#include "platform/Hooks.h"

namespace platform {
class SerialQueue;
}
class CallingUIView;

// Calls the call-event hub makes into features built after it. Each feature installs its part at
// start-up; an empty hook is skipped (a lookup answers "nothing known").
struct CallingObjectHooks : HookTable<CallingObjectHooks>
{
    // The app calls every member on the GUI thread.
    // Call alerts: the numbers the add-to-contacts prompt was shown for.
    Hook<bool(const QString &number)> callAlertExistsByNum { this, "callAlertExistsByNum" };
    Hook<void(const QString &number)> addCallAlert { this, "addCallAlert" };
    // The keypad: cellular calls and its own themed alert.
    Hook<bool()> currentDeviceSupportPhone { this, "currentDeviceSupportPhone" };
    Hook<void(const QString &number)> systemCalling { this, "systemCalling" };
    // The address book: the name of the contact that holds exactly this number ("" when it has no
    // name), nothing when none does; adding a number with the editor over the dial tab; the friend
    // match of an "add_friend" push (the whole decoded message).
    Hook<std::optional<QString>(const QString &number)> contactByNumber { this, "contactByNumber" };
    Hook<void(const QString &number)> addOneContact { this, "addOneContact" };
    Hook<void(const QString &message)> friendReverseMatch { this, "friendReverseMatch" };
    // Group data: the caller's nickname in a group; a group's row and tip.
    Hook<QString(const QString &groupId, const QString &userId)> groupNickName { this, "groupNickName" };
    Hook<void(const QVariantMap &params)> addOrInsertGroupChat { this, "addOrInsertGroupChat" };
    // The group-call screens.
    Hook<void(const QString &caller, const QString &groupId, const QString &sessionId, int callDir,
        const QStringList &invitedUsers, bool isP2P2Group)>
        startGroupChat { this, "startGroupChat" };
    Hook<void(const QString &groupId, const QString &sessionId)> endGroupChat { this, "endGroupChat" };
    // Whether a group-call screen exists.
    Hook<bool()> hasGroupCallScreen { this, "hasGroupCallScreen" };
    Hook<void(
        const QMap<QString, UserStatus> &members, const QString &groupId, const QString &sessionId)>
        userStatusChanged { this, "userStatusChanged" };
    Hook<void(const QString &groupId, const QString &sessionId)> userEntedGroupChat { this, "userEntedGroupChat" };
    Hook<void(const QVariantList &userIds)> haveLowVersionIDs { this, "haveLowVersionIDs" };
    Hook<void(const QString &sessionId)> haveNewSessionID { this, "haveNewSessionID" };
    Hook<void(const QString &content)> inviteUserOver { this, "inviteUserOver" };
    // The room refused the user: he is not a member of its group (any more).
    Hook<void()> notGroupMember { this, "notGroupMember" };
    // Profiles: the cached profile's phone number and nickname of a user ("" when unknown).
    Hook<QString(const QString &userId)> profileNickName { this, "profileNickName" };
    Hook<QString(const QString &userId)> profilePhoneNumber { this, "profilePhoneNumber" };
    // The More screen's part of a kick-off: closes the call screen, drops the SIP account without
    // un-registering, presents the login entry.
    Hook<void()> kickingCurrentCount { this, "kickingCurrentCount" };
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
    // The phone call to number that a failure alert's 手机呼出 asked for.
    void transformSystemCall(const QString &number);
    void alertAddFriend();
    void alertInviteFriendDelay();
    void alertInviteFriend();
    void cancelAllTransform();
    void viewHideZuAlert();
    void upgrade();
    void sendWeixinShare();
    bool isWeiXinAvalable();
    void mainThreadKickOffUserByTips(const QString &tips);
    // The user refused this incoming call (by its Call-ID): the service's missed-call report for it is
    // no news to him and raises no notice.
    void noteRefusedCall(const QString &callId);
    static constexpr std::size_t kRefusedCallsKept = 16;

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
    void reciveMsgForDoSomeThingByCmdType(const QString &cmd, const QVariantMap &dic);
    void groupNonAcceptAction(const QVariantMap &dic);
    // Runs fn after delayMs unless cancelAllTransform comes first.
    void schedule(int delayMs, std::function<void()> fn);

    // What a themed alert was raised for, kept with the alert: it is answered for its own call, whether
    // or not a newer alert has taken the hub's reference since.
    struct RaisedAlert
    {
        QPointer<ZuAlertView> alert;
        int tag = 0;
        QPointer<CallingUIView> screen; // the call screen open when it was raised
        QString number; // the number of that call
    };
    RaisedAlert takeRaised(ZuAlertView *alert);

    std::unique_ptr<platform::SerialQueue> m_delegatequeue;
    QPointer<ZuAlertView> m_zuAlertView;
    int m_zuAlertTag = 0;
    std::vector<RaisedAlert> m_raised;
    std::vector<QString> m_refusedCalls; // the latest first, at most kRefusedCallsKept
    QPointer<AlertView> m_systemAlert;
    int m_systemAlertTag = 0;
    std::vector<std::unique_ptr<platform::CancellableTimer>> m_delayed;
};
