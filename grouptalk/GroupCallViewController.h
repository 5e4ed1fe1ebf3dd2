#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <memory>

#include "calls/CallLiveCheck.h"
#include "calls/MediaQuietWatch.h"
#include "grouptalk/GroupCallSession.h"
#include "grouptalk/GroupObject.h"
#include "grouptalk/MeetCallObject.h"
#include "models/UserBaseInfo.h"
#include "platform/Hooks.h"
#include "platform/TimerSource.h"
#include "sip/confcodec/UserStatus.h"
#include "ui/ViewController.h"

class GroupCallViewController;
class GroupChatBL;
class GroupTalkBL;
class NavigationStack;

// The direction a group call begins in.
enum GroupChatDir {
    GroupChatDirStart = 1, // the user starts it (also a two-party call turned into a group call)
    GroupChatDirInvited = 2, // the user is invited
    GroupChatDirJoin = 3, // the user joins one already running in the group
};

// Where the group-call screens come from. The controller builds its two children from these; an
// unset factory gives the group call's own screen (GroupCallScreens). presenter answers the screen
// the call is presented over (the group tab); none leaves the controller as a top-level window.
struct GroupCallViews : HookTable<GroupCallViews>
{
    // The app calls every member on the GUI thread.
    // The invitation screen (accept / refuse).
    Hook<QWidget *(GroupCallViewController *controller, QWidget *parent)> dialingView { this, "dialingView" };
    // The in-call member list with its head and foot bars.
    Hook<QWidget *(GroupCallViewController *controller, QWidget *parent)> chatView { this, "chatView" };
    // The call log, laid over the member list and hidden until asked for.
    Hook<QWidget *(GroupCallViewController *controller, QWidget *parent)> logView { this, "logView" };
    Hook<ViewController *()> presenter { this, "presenter" };
    // Screens pushed from the call: the group detail and a member's detail (none: not opened).
    Hook<ViewController *(const QString &groupId)> groupDetail { this, "groupDetail" };
    Hook<ViewController *(const GroupMemberPtr &member)> memberDetail { this, "memberDetail" };
    // The contact picker in invite mode over the candidate user ids; picked hands back the user ids
    // and answers whether the picker may close.
    Hook<ViewController *(
        const QStringList &candidates, std::function<bool(const QStringList &picked)> picked)>
        invitePicker { this, "invitePicker" };
    // The platform's screen-on and proximity switches; the desktop has neither.
    Hook<void(bool idleTimerDisabled)> setIdleTimerDisabled { this, "setIdleTimerDisabled" };
    Hook<void(bool enabled)> setProximityMonitoring { this, "setProximityMonitoring" };
};

// The one screen of a group voice call and the only way into one. It lives exactly as long as its
// presentation; at most one exists, reachable through sharedInstance(). All operations run on the
// GUI thread; an event for a call that is not up finds no instance and does nothing.
class GroupCallViewController : public ViewController
{
    Q_OBJECT
public:
    // How long the screen stays after the service ended the call of a member it put out, so that he
    // reads why.
    static constexpr int kKickedEndDelayMs = 2500;
    // A look at the group's running calls after a registration that did not reach the service is made
    // again this much later, up to this many looks in all (the media rule ends the call by 30 s anyway).
    static constexpr int kRoomRecheckMs = 2000;
    static constexpr int kRoomChecks = 10;
    // The single entry into a group call. While one is up it ends that one and starts nothing.
    static void startGroupChatWithCaller(const QString &caller, const QString &groupId,
        const QString &sessionId, int callDir, const QStringList &invitedUsers, bool isP2P2Group);
    // Ends the group call that is up, if any: the tip "当前会话结束", then the leave 0.5 s later; for a
    // member put out of the call, the tip "您被移出当前会话", and for one the room refused as not a
    // member of its group "您被管理员移出群了", each with the leave 2.5 s later.
    static void endGroupChat(const QString &groupId = QString(), const QString &sessionId = QString());
    static GroupCallViewController *sharedInstance();
    static bool isCanJoinChatWithMeetID(const QString &meetId);

    ~GroupCallViewController() override;

    // ---- conference events (from the call-event hub) ----
    void userEntedGroupChat(const QString &groupId, const QString &sessionId);
    void userStatusChanged(
        const QMap<QString, UserStatus> &members, const QString &groupId, const QString &sessionId);
    void haveLowVersionIDs(const QVariantList &userIds);
    void haveNewSessionID(const QString &sessionId);
    void inviteUserOver(const QString &content);
    // The room refused the user: he is no longer a member of its group. The room ends his call.
    void notGroupMember();

    // ---- what the screens ask for ----
    void acceptGroupChat();
    void refuseGroupChat();
    void levalGroupChat();
    void groupChatInviteUser();
    void showUserInfoByGroupMember(const GroupMemberPtr &member);
    void showGroupInfoByGroupID(const QString &groupId);
    // Shows the call log over the member list.
    void logCtrl();
    void reCallUserByID(const QString &userId);
    // removeBlock gets the server's error code (0) once the members are gone; it is not called for
    // a member in the call (the conference's report removes him) nor on a failed removal.
    void remoceUserByID(const QStringList &userIds, std::function<void(int errorCode)> removeBlock);
    // The foot bar's switches.
    void setMicMute(bool mute);
    bool isMicMute() const { return m_micMute; }
    void setHandsFree(bool on);
    bool isHandsFree() const { return m_handsFree; }
    void delayToOpenFreeHand() { setHandsFree(true); }
    // The microphone level of the last captured voice frame (0 to about 1).
    static float currentRecordVolume();

    // ---- the call's data ----
    QList<ChatCellObjectPtr> getGroupMembers() const { return m_session->groupMembers(); }
    QList<ChatCellObjectPtr> getInvitedGroupMembers() const { return m_session->invitedMembers(); }
    GroupCallSession *session() const { return m_session; }
    bool isCreater() const { return m_session->isCreater(); }
    void setIsCreater(bool creater) { m_session->setIsCreater(creater); }
    bool getCurrentIsCreater() const { return isCreater(); }
    UserBaseInfoPtr getCallerUserBaseInfo() const { return m_callerBaseInfo; }
    QString getCurrentGroupID() const { return m_groupId; }
    QString getCurrentSessionID() const { return m_sessionId; }
    QString caller() const { return m_caller; }
    int groupChatDir() const { return m_groupChatDir; }
    bool isEnteredGroupChat() const { return m_isEnteredGroupChat; }
    bool isP2P2Group() const { return m_isP2p2Group; }
    QString getGroupTitle() const;
    QString getGroupImagePath() const;
    QString getGroupChatInvitedName() const;
    GroupObjectPtr getGroupChatObject() const { return m_groupObject; }
    MeetCallObjectPtr meetCallObject() const { return m_meetCallObject; }
    // The child shown now: the invitation screen or the in-call screen.
    QWidget *currentViewCtrl() const { return m_currentViewCtrl; }
    QWidget *groupChatViewCtrl() const { return m_groupChatViewCtrl; }
    QWidget *groupDialingViewCtrl() const { return m_groupDialingViewCtrl; }
    // Reads the running meet call from the service; done gets the reply's error code.
    void loadGroupMeetData(std::function<void(int errorCode)> done = {});
    // Whether a read of the meet call is still out: its answer will rebuild the rows.
    bool isLoadingMeetData() const { return m_meetLoadsOut > 0; }
    // The meet call as the service reported it (also for tests and the benchmark).
    void setMeetCall(const MeetCallObjectPtr &meet,
        quint64 readStartedAt = GroupCallSession::kReadAfterEveryChange);
    void addKicedMeetID(const QString &meetId);
    void removeKickedMeetID(const QString &meetId);
    void proximityMonitorStart();
    void proximityMonitorStop();
    // The call log: every line so far, and one more (GUI thread; GroupLogViewController takes lines
    // from any thread).
    QStringList logLines() const { return m_logLines; }
    void setLogText(const QString &text);
    // The conference-error alert open now (606), or none.
    QWidget *groupChatAlertView() const;

signals:
    // The rows changed: read getGroupMembers() and getGroupTitle() again.
    void rowsChanged();
    // The last read of the meet call that was out has answered (or failed).
    void meetDataSettled();
    // A line for the member list's tip ("%@加入群聊", "您被移出当前会话", "当前会话结束", ...).
    void tip(const QString &text);
    void groupObjectChanged();
    void inviterChanged();
    // The user is inside: the foot bar starts its call clock.
    void userEnterGroupChatInFootView();
    // A started call is entered: the foot bar switches hands-free on.
    void enterGroupChatFreeHand();
    void micMuteChanged(bool mute);
    void handsFreeChanged(bool on);
    void logTextAdded(const QString &line);
    void logViewWanted();
    // The controller goes away: open alerts of the screens close without acting.
    void closingAlerts();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    explicit GroupCallViewController(QWidget *parent = nullptr);
    void showChild(QWidget *child);
    void startTimeoutTick();
    void stopTimeoutTick();
    void dismissGroupCall();
    void loadGroupData();
    void loadGroupInfo();
    void loadInviterInfo();
    void setGroupObject(const GroupObjectPtr &group);
    void checkCoachMark();
    void finishCoachMark();
    bool inviteChecked(const QStringList &pickedIds);
    void leaveLater();
    // The user is out of the call for this reason: the call's end tips it and waits for it to be read.
    // tellNow: tip it here when the end came first (else whoever reported it tips it).
    void putOut(const QString &why, bool tellNow);
    // After a registration the service took: the call ends when the group's running calls on the
    // service no longer hold it. A read that did not reach the service is made again (attempt counts).
    void checkRoomAfterRegistration(int attempt);
    // The room went without telling (the service restarted, the connection was lost): logged, then
    // ended as the service ends a call.
    void roomGone(const QString &why);

    std::shared_ptr<GroupTalkBL> m_groupTalkBL;
    std::unique_ptr<GroupChatBL> m_chatBL;
    GroupObjectPtr m_groupObject;
    MeetCallObjectPtr m_meetCallObject;
    UserBaseInfoPtr m_callerBaseInfo;
    GroupCallSession *m_session = nullptr;

    QString m_caller;
    QString m_groupId;
    QString m_sessionId;
    int m_groupChatDir = 0;
    bool m_isEnteredGroupChat = false;
    bool m_isP2p2Group = false;
    bool m_micMute = false;
    bool m_handsFree = false;
    bool m_dismissed = false;
    // Why the user was put out of the call (by its creator, or out of its group), told when the call
    // ends; empty while he was not. And whether the pending end already waits for that tip.
    QString m_putOutTip;
    bool m_endsAfterPutOut = false;
    QPointer<NavigationStack> m_groupChatNavi;
    QPointer<QWidget> m_groupChatViewCtrl;
    QPointer<QWidget> m_groupDialingViewCtrl;
    QPointer<QWidget> m_logView;
    QPointer<QWidget> m_currentViewCtrl;
    QPointer<QWidget> m_addContactImageView;
    QPointer<QWidget> m_groupChatAlertView;
    QStringList m_logLines;
    platform::CancellableTimer m_groupChatTimeoutTimer;
    platform::CancellableTimer m_endTimer;
    // Watches the room's media from the entry on: the same rule as a two-party call's.
    MediaQuietWatch m_mediaWatch;
    platform::CancellableTimer m_roomRecheck;
    // A call outside a group (a two-party call turned into one) has no running call in the group's
    // store to look for: the service is asked for its room instead.
    CallLiveCheck m_roomCheck;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    int m_meetLoadsOut = 0;
};
