/*
 * Drives one group call on screen, from the start or the ring to the leave, and allows one live
 * controller at a time through a process-wide pointer. Conference events and user actions come in
 * here and are passed to the session, which owns the member rows; the session's signals come back
 * as screen refreshes, server reads or the end of the call. Ending normally goes through
 * endGroupChat, a short delay for the tip, levalGroupChat and dismissGroupCall, while a refusal
 * goes straight to the dismissal. Server answers may arrive after the controller is gone, so their
 * callbacks hold a weak pointer to m_alive and check it before touching members.
 */
#include "grouptalk/GroupCallViewController.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "account/UserBL.h"
#include "calls/CallControl.h"
#include "calls/PjSipObject.h"
#include "core/ApiError.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "core/UserSession.h"
#include "friends/FriendList.h"
#include "grouptalk/GroupCallScreens.h"
#include "grouptalk/GroupChatBL.h"
#include "grouptalk/GroupTalkBL.h"
#include "platform/Dispatch.h"
#include "platform/GuiThread.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sip/CPjsua.h"
#include "ui/AlertView.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"

namespace S = GroupMemberCallStatus;

namespace {

// Set when a call starts and cleared by dismissGroupCall or the destructor. The class operations
// act on this pointer, so between calls they find null and do nothing.
GroupCallViewController *g_liveCallScreens = nullptr;

// Once this key holds true, checkCoachMark no longer builds the mark; finishCoachMark writes it.
const QString kCoachMarkKey = QStringLiteral("STUDY_GROUP_CHAT_ADD_NEW_CONTACT");
// Delay of a plain end. An end after a removal uses kKickedEndDelayMs instead.
constexpr int kEndDelayMs = 500;
const QString kKickedTip = QStringLiteral("您被移出当前会话");
const QString kNotGroupMemberTip = QStringLiteral("您被管理员移出群了");
constexpr int kInviteAlertTag = 6000;

// Folds a missing error into 0. Code that must tell "no error object" from "an answer with code
// 0", as the room check and the meet-call read do, looks at the error itself.
int errorCode(const GroupTalkBL::Error &error)
{
    return error ? error->code : 0;
}

QString alertTitle()
{
    return QStringLiteral("Voxlin提示您");
}

// Closing the 606 alert with its button reads the meet call again; any close forgets it.
class InviteOverAlertDelegate : public AlertViewDelegate
{
public:
    explicit InviteOverAlertDelegate(std::function<void()> onButton)
        : m_onButton(std::move(onButton))
    {
    }
    void alertViewClickedButtonAtIndex(AlertView *, int) override
    {
        if (m_onButton)
            m_onButton();
    }

private:
    std::function<void()> m_onButton;
};

} // namespace

// ---- class operations ----

GroupCallViewController *GroupCallViewController::sharedInstance()
{
    return g_liveCallScreens;
}

bool GroupCallViewController::isCanJoinChatWithMeetID(const QString &meetId)
{
    return UserInfoManager::sharedInstance()->isCannJoinByMeetID(meetId);
}

// Starts the call's controller and presents it. Presentation can run code that ends the call, so
// the work after it depends on the live pointer still being set.
void GroupCallViewController::startGroupChatWithCaller(const QString &caller, const QString &groupId,
    const QString &sessionId, int callDir, const QStringList &invitedUsers, bool isP2P2Group)
{
    // A start while a call is live ends that call and drops the new request; the caller has to
    // start again once the old screen is gone.
    if (g_liveCallScreens) {
        endGroupChat();
        return;
    }
    auto *ctrl = new GroupCallViewController;
    g_liveCallScreens = ctrl;
    // Direction and ids are stored before the navigation stack exists, because viewDidLoad picks
    // the first child screen from m_groupChatDir.
    ctrl->m_caller = caller;
    ctrl->m_groupChatDir = callDir;
    ctrl->m_groupId = groupId;
    ctrl->m_sessionId = sessionId;
    ctrl->m_session->setGroupId(groupId);
    ctrl->m_session->setSessionId(sessionId);
    // An invited user needs the group and the inviter while it still rings. The other two
    // directions read their data in userEntedGroupChat, after the entry.
    if (callDir == GroupChatDirInvited)
        ctrl->loadGroupData();

    ctrl->m_isP2p2Group = isP2P2Group;
    auto *navi = new NavigationStack(ctrl);
    navi->setNavigationBarHidden(true);
    ctrl->m_groupChatNavi = navi;
    // With a presenter the stack goes over it; without one it becomes a window of its own, and its
    // view has to be loaded by hand before it is shown.
    if (ViewController *over = GroupCallViews::instance().presenter()) {
        over->presentViewController(navi);
    } else {
        navi->resize(360, 640);
        navi->loadViewIfNeeded();
        navi->show();
    }
    if (!g_liveCallScreens)
        return; // the presentation itself ended the call

    if (callDir == GroupChatDirStart || callDir == GroupChatDirJoin) {
        ctrl->setLogText(
            QStringLiteral("发起会话：createID:%1 groupID:%2 sessionID:%3").arg(caller, groupId, sessionId));
        // With nobody to invite, neither confEnter nor the session is called from here.
        if (invitedUsers.isEmpty())
            return;
        if (!isP2P2Group) {
            // The entry runs on a worker with its own copies of the ids, so it never touches the
            // controller, which may be gone before the call returns. With isP2P2Group set this
            // entry is skipped and only the rows are added.
            platform::dispatch_global_async(
                [groupId, sessionId, invitedUsers] { confEnter(groupId, sessionId, invitedUsers); });
        }
        ctrl->m_session->addInvitedMemberAndUpdate(invitedUsers);
    } else if (callDir == GroupChatDirInvited) {
        ctrl->m_session->addInvitedMemberAndUpdate(invitedUsers);
        // A new invitation into a session the user was once removed from takes back the mark that
        // addKicedMeetID stored.
        ctrl->removeKickedMeetID(sessionId);
    }
}

void GroupCallViewController::endGroupChat(const QString &, const QString &)
{
    // The two arguments are ignored: it is the live call that ends, whatever ids are passed.
    GroupCallViewController *ctrl = g_liveCallScreens;
    if (!ctrl)
        return;
    // A member put out of the call has it ended by the service right after: he is told why, not that
    // the call ended, and the screen stays long enough for the tip to be read.
    emit ctrl->tip(!ctrl->m_putOutTip.isEmpty() ? ctrl->m_putOutTip : QStringLiteral("当前会话结束"));
    ctrl->leaveLater();
}

void GroupCallViewController::leaveLater()
{
    // A pending plain end is pushed back once the removal is known.
    const bool putOut = !m_putOutTip.isEmpty();
    // A repeated end of the same kind keeps the running timer. Example: a plain end starts 500 ms;
    // a second plain end returns here; a removal reported at 200 ms differs from m_endsAfterPutOut
    // and starts the timer anew with kKickedEndDelayMs.
    if (m_endTimer.isActive() && m_endsAfterPutOut == putOut)
        return;
    m_endsAfterPutOut = putOut;
    m_endTimer.start(putOut ? kKickedEndDelayMs : kEndDelayMs, [this] { levalGroupChat(); });
}

// Only records the reason when no end is pending; endGroupChat then shows it in place of the
// ordinary end text. With an end pending, that text has already been shown, so tellNow asks for
// the reason to be told here, unless the session has tipped it already.
void GroupCallViewController::putOut(const QString &why, bool tellNow)
{
    m_putOutTip = why;
    // The end may have come first: the screen then stays for the tip.
    if (m_endTimer.isActive()) {
        if (tellNow)
            emit tip(why);
        leaveLater();
    }
}

float GroupCallViewController::currentRecordVolume()
{
    // Reads the volume only from an engine that already exists, and answers 0 without one.
    CPjsua *sua = CPjsua::existingInstance();
    return sua ? sua->getCurrentCallRecordVolume() : 0.0f;
}

// ---- life ----

GroupCallViewController::GroupCallViewController(QWidget *parent)
    : ViewController(QStringLiteral("GroupCallViewController"), parent)
    , m_groupTalkBL(GroupTalkBL::create())
    , m_chatBL(std::make_unique<GroupChatBL>())
    , m_session(new GroupCallSession(UserInfoManager::sharedInstance()->getLoginUserId(), this))
{
    setObjectName(QStringLiteral("GroupCallViewController"));
    setAutoFillBackground(true);
    const GroupCallViews &views = GroupCallViews::instance();
    // The installed screens, or the group call's own ones where none is installed.
    m_groupChatViewCtrl
        = views.chatView ? views.chatView(this, this) : GroupCallScreens::makeChatView(this, this);
    m_groupDialingViewCtrl
        = views.dialingView ? views.dialingView(this, this) : GroupCallScreens::makeDialingView(this, this);
    m_groupChatViewCtrl->hide();
    m_groupDialingViewCtrl->hide();
    m_logView = views.logView(this, m_groupChatViewCtrl);
    if (m_logView)
        m_logView->hide();

    // The call is the account's: when its session ends (a kick-off, a sign-out) the screen leaves the
    // room and goes, and never stands over the next account's session.
    UserSession::instance().addHolder(
        this,
        [this] {
            // A dismissed controller can live on until its deferred deletion; without this test
            // the account's end would leave the room and dismiss a second time.
            if (!m_dismissed)
                levalGroupChat();
        },
        nullptr);

    connect(m_session, &GroupCallSession::rowsChanged, this, &GroupCallViewController::rowsChanged);
    connect(m_session, &GroupCallSession::tip, this, &GroupCallViewController::tip);
    // A reported join leads to a new read of the server's list, whose answer flows back into the
    // same session through setMeetCall.
    connect(m_session, &GroupCallSession::meetDataReloadWanted, this, [this] { loadGroupMeetData(); });
    connect(m_session, &GroupCallSession::selfJoined, this,
        &GroupCallViewController::userEnterGroupChatInFootView);
    connect(m_session, &GroupCallSession::selfQuit, this, [this] { endGroupChat(m_groupId, m_sessionId); });
    connect(m_session, &GroupCallSession::selfKicked, this, [this](const QString &id) {
        // Besides the tip, the session id is stored with the user's settings, so the removal is
        // remembered after this controller is gone.
        addKicedMeetID(id);
        // The session tips the removal itself.
        putOut(kKickedTip, false);
    });
    // A registration taken after a lost connection or a restart of the service may find the room
    // gone with the service's memory.
    platform::NotificationCenter::defaultCenter()->addObserver(this,
        QString::fromLatin1(PjSipObject::kRegisteredNotification),
        [this](const platform::Notification &) { checkRoomAfterRegistration(0); });
}

GroupCallViewController::~GroupCallViewController()
{
    emit closingAlerts();
    // The pointer may already belong to a newer call, since dismissGroupCall releases it before
    // the deletion; only the controller's own entry is cleared. It happens before the notification
    // below, so observers no longer find this object as the live one.
    if (g_liveCallScreens == this)
        g_liveCallScreens = nullptr;
    *m_alive = false;
    platform::NotificationCenter::defaultCenter()->postNotification(QStringLiteral("nfCurrentGroupChatEnd"));
    stopTimeoutTick();
    // The timers' callbacks use a bare this. dismissGroupCall cancels them too, but the controller
    // can also be destroyed by its owner without passing through there.
    m_endTimer.cancel();
    m_mediaWatch.stop();
    m_roomRecheck.cancel();
    m_roomCheck.cancel();
    finishCoachMark();
    if (m_groupChatAlertView)
        delete m_groupChatAlertView.data();
    proximityMonitorStop();
    // proximityMonitorStop leaves the idle timer alone, so the screen's normal sleep comes back
    // only here, at the end of the controller's life.
    GroupCallViews::instance().setIdleTimerDisabled(false);
}

void GroupCallViewController::viewDidLoad()
{
    proximityMonitorStart();
    // Starting and joining go straight to the chat screen; an invitation first shows the dialing
    // screen, which acceptGroupChat later swaps for the chat.
    if (m_groupChatDir == GroupChatDirStart || m_groupChatDir == GroupChatDirJoin)
        showChild(m_groupChatViewCtrl);
    else if (m_groupChatDir == GroupChatDirInvited)
        showChild(m_groupDialingViewCtrl);
    startTimeoutTick();
}

void GroupCallViewController::viewWillAppear(bool)
{
    // The invite picker and the detail screens turn the bar on when they are pushed, so it is
    // hidden again each time the call screen comes back.
    if (m_groupChatNavi)
        m_groupChatNavi->setNavigationBarHidden(true);
    checkCoachMark();
}

void GroupCallViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    // Both children are sized, the hidden one too, so that either has the right geometry when
    // showChild swaps them.
    for (QWidget *child : { m_groupChatViewCtrl.data(), m_groupDialingViewCtrl.data() }) {
        if (child)
            child->setGeometry(rect());
    }
    if (m_logView && m_groupChatViewCtrl)
        m_logView->setGeometry(m_groupChatViewCtrl->rect());
}

void GroupCallViewController::showChild(QWidget *child)
{
    if (!child)
        return;
    if (m_currentViewCtrl && m_currentViewCtrl != child)
        m_currentViewCtrl->hide(); // hidden rather than removed, as after the accept transition
    child->setGeometry(rect());
    child->show();
    child->raise();
    m_currentViewCtrl = child;
}

// ---- the 2 s tick ----

void GroupCallViewController::startTimeoutTick()
{
    if (m_groupChatTimeoutTimer.isActive())
        return;
    // The timer is armed for one shot and arms itself again after each tick, so a slow timeOutTick
    // delays the next one rather than overlapping it. stopTimeoutTick breaks the chain by
    // cancelling the pending shot.
    m_groupChatTimeoutTimer.start(GroupCallSession::kTickMs, [this] {
        m_session->timeOutTick();
        startTimeoutTick();
    });
}

void GroupCallViewController::stopTimeoutTick()
{
    m_groupChatTimeoutTimer.cancel();
}

// ---- leaving ----

void GroupCallViewController::dismissGroupCall()
{
    // Refusing, leaving and the account's end all arrive here, possibly one after another; the
    // flag lets the teardown run once.
    if (m_dismissed)
        return;
    m_dismissed = true;
    proximityMonitorStop();
    stopTimeoutTick();
    m_endTimer.cancel();
    m_mediaWatch.stop();
    m_roomRecheck.cancel();
    m_roomCheck.cancel();
    // Nothing but the presentation owns the controller: the stack goes, and the controller with it.
    NavigationStack *navi = m_groupChatNavi;
    // Cleared before the teardown, so a late request to push or pop a screen finds no stack.
    m_groupChatNavi.clear();
    if (g_liveCallScreens == this)
        g_liveCallScreens = nullptr; // a new call may start while the old presentation is still being torn down
    ViewController *over = GroupCallViews::instance().presenter();
    // The presenter is asked to dismiss only if it still presents this stack; otherwise it might
    // close somebody else's screen. Deletion in the other branches is deferred because this method
    // can be running inside the controller's own timer or signal handler.
    if (over && navi && over->presentedViewController() == navi) {
        over->dismissViewController();
    } else if (navi) {
        navi->hide();
        navi->deleteLater();
    } else {
        deleteLater();
    }
}

// Enters the room on a worker and shows the chat screen at once, without waiting for the result,
// which is only logged.
void GroupCallViewController::acceptGroupChat()
{
    const QString groupId = m_groupId;
    const QString sessionId = m_sessionId;
    platform::dispatch_global_async([groupId, sessionId] {
        const int ret = confInvitedEnter(groupId, sessionId);
        platform::dispatch_main_async([ret] {
            // The live pointer is read again on the main thread instead of capturing this, because
            // the controller may have been deleted while the worker ran.
            if (GroupCallViewController *ctrl = g_liveCallScreens)
                ctrl->setLogText(QStringLiteral("接听会话 ret=%1").arg(ret));
        });
    });
    showChild(m_groupChatViewCtrl);
    emit rowsChanged();
}

void GroupCallViewController::refuseGroupChat()
{
    // The refusal works on its own copy of the session id, so the screen can be dismissed without
    // waiting for it.
    platform::dispatch_global_async([sessionId = m_sessionId] {
        const int ret = confRefuse(0, sessionId);
        // The line is written on the GUI thread, as every other line of the call: the process-wide
        // logger is not to be reached from a worker that outlives the call.
        platform::dispatch_main_async(
            [ret] { MyLog::sharedInstance()->printLogMsg(QStringLiteral("拒绝接听 ret=%1").arg(ret)); });
    });
    dismissGroupCall();
}

void GroupCallViewController::levalGroupChat()
{
    // The leave comes first, while the session id and the log are still in use; the dismissal then
    // lets a new call start.
    const int ret = confLeave(m_sessionId);
    setLogText(QStringLiteral("离开会话 ret=%1").arg(ret));
    dismissGroupCall();
}

// ---- a room the service no longer holds ----

void GroupCallViewController::checkRoomAfterRegistration(int attempt)
{
    // A fresh registration begins again at attempt 0, so a recheck still pending from an earlier
    // one is dropped and two chains never run side by side.
    m_roomRecheck.cancel();
    // Once the call is ending nothing is left to end. A starter's room may not be open before the
    // entry; an invitation rings from its room, which is the service's as long as it rings.
    const bool ringing = m_groupChatDir == GroupChatDirInvited && !m_isEnteredGroupChat;
    if ((!m_isEnteredGroupChat && !ringing) || m_dismissed || m_endTimer.isActive() || m_sessionId.isEmpty())
        return;
    // Asks about the room by its session id alone, for calls whose group list is absent or may not
    // be read.
    const auto askAboutTheRoom = [this] {
        m_roomCheck.ask(
            CallLiveCheck::Kind::Room, m_sessionId,
            [this] {
                roomGone(
                    QStringLiteral("The service holds no room %1 after the registration").arg(m_sessionId));
            },
            [this](const QString &line) { setLogText(line); });
    };
    if (m_groupId.isEmpty()) {
        askAboutTheRoom();
        return;
    }
    std::weak_ptr<bool> alive = m_alive;
    const QString sessionId = m_sessionId;
    m_groupTalkBL->getMeetCallInfoListById(m_groupId,
        [this, alive, sessionId, attempt, askAboutTheRoom](
            const std::optional<QList<MeetCallObjectPtr>> &calls, const GroupTalkBL::Error &error) {
            // The entered event or a status report can change the session id while the request is
            // out; an answer about the earlier id says nothing of the present room.
            if (!alive.lock() || sessionId != m_sessionId)
                return;
            // Only the service's own answer counts: a failed request tells nothing of the room. A
            // service that has just come back may take SIP registrations before its web API serves,
            // so an unreached one is asked again a little later; the media rule watches meanwhile.
            // A friend invited into the call who is no member of the group may not read its calls: he
            // asks about the room he was invited to, as a call of no group does.
            if (error && error->code == GroupTalkBL::kNotMemberErrno) {
                setLogText(QStringLiteral("Not a member of group %1: asking about the room itself").arg(m_groupId));
                askAboutTheRoom();
                return;
            }
            // Success is an error object with code 0. A missing object counts as a failure and is
            // treated as a transport error.
            if (!error || error->code != 0) {
                const int code = error ? error->code : kApiTransportErrorCode;
                setLogText(QStringLiteral("The group's running calls could not be read after the registration (%1)")
                               .arg(code));
                // The first read is attempt 0, so one chain makes at most kRoomChecks reads. Any
                // other error code is an answer from the service, and asking again is left out.
                if (code == kApiTransportErrorCode && attempt + 1 < kRoomChecks)
                    m_roomRecheck.start(kRoomRecheckMs, [this, attempt] { checkRoomAfterRegistration(attempt + 1); });
                return;
            }
            for (const MeetCallObjectPtr &call : calls.value_or(QList<MeetCallObjectPtr>())) {
                if (call && call->meetCallId == sessionId) {
                    setLogText(QStringLiteral("The group's running calls hold %1 after the registration").arg(sessionId));
                    return;
                }
            }
            // Reached only after a successful answer whose list, possibly empty, lacks this
            // session.
            roomGone(QStringLiteral("The group's running calls hold no %1 after the registration: the room is lost")
                         .arg(sessionId));
        });
}

void GroupCallViewController::roomGone(const QString &why)
{
    if (m_dismissed)
        return;
    // The call stays up for the tip's delay after this; a watch left running could report the same
    // lost room again meanwhile.
    m_mediaWatch.stop();
    m_roomRecheck.cancel();
    setLogText(why);
    // Ended as the service ends a call: the tip, then the leave, which frees the conference engine for
    // the next call's ring.
    if (g_liveCallScreens == this)
        endGroupChat(m_groupId, m_sessionId);
}

// ---- conference events ----

void GroupCallViewController::userEntedGroupChat(const QString &, const QString &sessionId)
{
    // An empty id keeps the present one; a new id goes to the controller and the session together,
    // as both use it for later requests.
    if (!sessionId.isEmpty()) {
        m_sessionId = sessionId;
        m_session->setSessionId(sessionId);
    }
    m_isEnteredGroupChat = true;
    // The entered event can come more than once in a call; the media watch is started for the
    // first and left running for the others.
    if (!m_mediaWatch.isWatching())
        m_mediaWatch.start([this](long long quiet) {
            roomGone(QStringLiteral("No RTP or RTCP for %1 ms: the room is lost").arg(quiet));
        });
    // Waiting rows are moved on before the server's list is read below.
    m_session->userEntered();
    if (m_groupChatDir == GroupChatDirStart || m_groupChatDir == GroupChatDirJoin) {
        loadGroupMeetData();
        loadGroupInfo();
        // Only the starter is switched to the speaker; a user who joins or was invited keeps the
        // current output.
        if (m_groupChatDir == GroupChatDirStart) {
            setHandsFree(true);
            emit enterGroupChatFreeHand();
        }
    }
    emit userEnterGroupChatInFootView();
}

void GroupCallViewController::userStatusChanged(
    const QMap<QString, UserStatus> &members, const QString &groupId, const QString &sessionId)
{
    // The ids are taken over before the report is applied, because changeUserStatus can ask for
    // the meet data again at once, and that read uses both.
    m_groupId = groupId;
    m_sessionId = sessionId;
    m_session->setGroupId(groupId);
    m_session->setSessionId(sessionId);
    m_session->changeUserStatus(members);
}

void GroupCallViewController::haveLowVersionIDs(const QVariantList &userIds)
{
    QStringList ids;
    for (const QVariant &v : userIds)
        ids.append(v.toString());
    m_session->lowVersionIDs(ids);
}

void GroupCallViewController::haveNewSessionID(const QString &sessionId)
{
    // The id changes only when the entered event brings it.
    confEnter(m_groupId, sessionId, {});
}

void GroupCallViewController::inviteUserOver(const QString &content)
{
    if (content.isEmpty())
        return;
    // At most one such alert stands: a newer message deletes the one before it.
    if (m_groupChatAlertView)
        delete m_groupChatAlertView.data();
    // The button can be pressed when the call is already gone, so the read is made only while
    // m_alive is held.
    auto delegate = std::make_shared<InviteOverAlertDelegate>([this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.lock())
            loadGroupMeetData();
    });
    auto *alert = new AlertView(alertTitle(), content, delegate.get(), QStringLiteral("知道了"));
    alert->setProperty("tag", kInviteAlertTag);
    // The alert keeps its delegate for as long as it lives.
    connect(alert, &QObject::destroyed, alert, [delegate] {});
    m_groupChatAlertView = alert;
    alert->show();
}

void GroupCallViewController::notGroupMember()
{
    // Unlike the session's removal signal, nothing has told the user yet, so the tip is shown here
    // when an end is already pending.
    putOut(kNotGroupMemberTip, true);
}

QWidget *GroupCallViewController::groupChatAlertView() const
{
    return m_groupChatAlertView;
}

// ---- loading ----

void GroupCallViewController::loadGroupData()
{
    loadGroupInfo();
    loadGroupMeetData();
    loadInviterInfo();
}

void GroupCallViewController::loadGroupInfo()
{
    std::weak_ptr<bool> alive = m_alive;
    // The local answer is returned at once and shown below; the callback replaces it only on
    // success with a group, so a failed request leaves the local data standing.
    const GroupObjectPtr local = m_groupTalkBL->getGroupInfoByGroupIDMeetID(m_groupId, m_sessionId, true,
        [this, alive](const GroupObjectPtr &group, const GroupTalkBL::Error &error) {
            if (!alive.lock() || errorCode(error) != 0 || !group)
                return;
            setGroupObject(group);
        });
    setGroupObject(local);
}

// Reads the server's member list into the session. Several reads may be out together, and done
// runs for each answer, even when the controller is gone, so it must not rely on the controller.
void GroupCallViewController::loadGroupMeetData(std::function<void(int errorCode)> done)
{
    std::weak_ptr<bool> alive = m_alive;
    ++m_meetLoadsOut;
    // Taken before the request goes out: rows that the device changes while the answer travels are
    // then recognised as newer than it.
    const quint64 readStartedAt = m_session->meetReadStarted();
    m_groupTalkBL->getMeetCallInfoByMeetCallId(m_sessionId, m_groupId,
        [this, alive, done, readStartedAt](const MeetCallObjectPtr &call, const GroupTalkBL::Error &error) {
            if (done)
                done(errorCode(error));
            if (!alive.lock())
                return;
            // Only an explicit code 0 with a list that has members is applied; a failed or empty
            // answer leaves the rows as they are.
            if (error && error->code == 0 && call && call->memberList && !call->memberList->isEmpty())
                setMeetCall(call, readStartedAt);
            // Failed reads count down as well, so greetings are not held back for good. Example:
            // with two reads out, the first answer brings the count to 1 and nothing happens; the
            // second brings it to 0 and the waiting greetings go out.
            if (--m_meetLoadsOut == 0) {
                m_session->showWaitingJoinTips();
                emit meetDataSettled();
            }
        });
}

void GroupCallViewController::loadInviterInfo()
{
    std::weak_ptr<bool> alive = m_alive;
    // The returned local profile, which may be null, is announced right away; the callback
    // announces again when a fuller one arrives.
    m_callerBaseInfo = UserBL().getLocalAndNetFriendInfoById(
        m_caller, QString(), QString(), [this, alive](const UserBaseInfoPtr &profile, const ApiError &) {
            if (!alive.lock() || !profile)
                return;
            m_callerBaseInfo = profile;
            emit inviterChanged();
        });
    emit inviterChanged();
}

void GroupCallViewController::setGroupObject(const GroupObjectPtr &group)
{
    m_groupObject = group;
    emit groupObjectChanged();
    // The title over the list is built from the group object, so the list is refreshed as well.
    emit rowsChanged();
}

void GroupCallViewController::setMeetCall(const MeetCallObjectPtr &meet, quint64 readStartedAt)
{
    if (!meet)
        return;
    m_meetCallObject = meet;
    m_session->setCurrentMeetObj(*meet, readStartedAt);
}

// ---- the screens' operations ----

void GroupCallViewController::logCtrl()
{
    if (m_logView) {
        m_logView->show();
        m_logView->raise();
    }
    // Sent even when no log view is installed, so a screen can bring its own.
    emit logViewWanted();
}

void GroupCallViewController::setLogText(const QString &text)
{
    VOXLIN_ASSERT_GUI_THREAD();
    MyLog::sharedInstance()->printLogMsg(text);
    m_logLines.append(text);
    emit logTextAdded(text);
}

void GroupCallViewController::reCallUserByID(const QString &userId)
{
    // Only a member with a row whose status allows a redial is invited again; an empty or unknown
    // id, or a member already in the call, ends here without a request.
    const ChatCellObjectPtr row = userId.isEmpty() ? nullptr : m_session->chatObjectByUserID(userId);
    if (!row || !S::redialAllowed(row->groupMember->callStatus()))
        return;
    confInvite({ userId });
    m_session->recall(userId);
}

// The first id picks the route for the whole list. If that member is in the call, the conference
// kicks them all and removeBlock is not run; otherwise the server is asked to remove them, and
// removeBlock runs on success only, so it receives 0.
void GroupCallViewController::remoceUserByID(const QStringList &userIds, std::function<void(int)> removeBlock)
{
    if (userIds.isEmpty())
        return;
    const QString first = userIds.first();
    const ChatCellObjectPtr row = m_session->chatObjectByUserID(first);
    if (row && row->groupMember->callStatus() == S::kInCall) {
        const int ret = confKick(userIds);
        setLogText(QStringLiteral("踢人 ret=%1").arg(ret));
        return;
    }
    if (m_sessionId.isEmpty())
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_groupTalkBL->removeUserBySessionID(
        m_sessionId, userIds, [this, alive, first, removeBlock](const GroupTalkBL::Error &error) {
            if (!alive.lock() || errorCode(error) != 0)
                return;
            m_session->deleteGroupMemberByUserID(first);
            m_session->deleteInvitedGroupMemberByUserID(first);
            emit rowsChanged();
            if (removeBlock)
                removeBlock(errorCode(error));
        });
}

// Answers whether the picker may close: false only when the pick exceeds the member limit. The
// user himself and members already in the call are dropped first; if nobody is left, it answers
// true without inviting.
bool GroupCallViewController::inviteChecked(const QStringList &pickedIds)
{
    const QString self = m_session->selfId();
    QStringList taken;
    for (const QString &id : pickedIds) {
        if (id == self)
            continue;
        const ChatCellObjectPtr row = m_session->chatObjectByUserID(id);
        if (row && row->groupMember->callStatus() == S::kInCall)
            continue;
        taken.append(id);
    }
    const unsigned maximum = unsigned(UserInfoManager::sharedInstance()->getMaxGroupChatMemberCount());
    const unsigned rows = unsigned(m_session->groupMembers().size());
    // Filling the call exactly is allowed. Example: maximum 10 with 8 rows takes 2 more; picking 3
    // gives 11, so the message offers 2 places and nobody is invited.
    if (rows + unsigned(taken.size()) > maximum) {
        // Computed in signed numbers: 12 rows against a maximum of 10 give -2 and the "full" text,
        // where unsigned arithmetic would wrap to a huge count.
        const int left = int(maximum) - int(rows);
        const QString message
            = left < 1 ? QStringLiteral("群人数已达上限") : QStringLiteral("您只能再邀请%1人加入").arg(left);
        (new AlertView(alertTitle(), message, nullptr, QStringLiteral("确定")))->show();
        return false;
    }
    if (!taken.isEmpty()) {
        const int ret = confInvite(taken);
        setLogText(QStringLiteral("会话中邀人:%1 ret=%2").arg(taken.join(QLatin1Char(','))).arg(ret));
        m_session->addInvitedMemberAndUpdate(taken);
    }
    return true;
}

void GroupCallViewController::groupChatInviteUser()
{
    finishCoachMark();
    QSet<QString> inCall;
    // Every row counts here, whatever its status, so a member who did not answer is not offered
    // again; he is reached through the redial instead.
    for (const ChatCellObjectPtr &row : m_session->groupMembers())
        inCall.insert(row->groupMember->userId());
    QStringList candidates;
    for (const FriendInfoPtr &f : FriendList::sharedInstance()->allFriendListArray()) {
        const UserBaseInfoPtr profile = f ? f->userBaseInfo() : nullptr;
        const QString id = profile ? profile->voxlinId() : QString();
        if (!id.isEmpty() && !inCall.contains(id))
            candidates.append(id);
    }
    std::weak_ptr<bool> alive = m_alive;
    // The returned bool tells the picker whether its pick was accepted. On a refusal the picker is
    // not popped, so the user can shorten the selection; with the controller gone there is nothing
    // left to refuse.
    ViewController *picker
        = GroupCallViews::instance().invitePicker(candidates, [this, alive](const QStringList &picked) {
              if (!alive.lock())
                  return true;
              if (!inviteChecked(picked))
                  return false;
              if (m_groupChatNavi)
                  m_groupChatNavi->popViewController(true);
              return true;
          });
    if (!picker || !m_groupChatNavi)
        return;
    picker->setTitle(QStringLiteral("邀请好友"));
    m_groupChatNavi->setNavigationBarHidden(false);
    m_groupChatNavi->pushViewController(picker, true);
}

void GroupCallViewController::showUserInfoByGroupMember(const GroupMemberPtr &member)
{
    const auto &make = GroupCallViews::instance().memberDetail;
    ViewController *screen = member ? make(member) : nullptr;
    if (!screen || !m_groupChatNavi)
        return;
    m_groupChatNavi->setNavigationBarHidden(false);
    m_groupChatNavi->pushViewController(withBottomBarHidden(screen), true);
}

void GroupCallViewController::showGroupInfoByGroupID(const QString &groupId)
{
    const auto &make = GroupCallViews::instance().groupDetail;
    ViewController *screen = make(groupId);
    if (!screen || !m_groupChatNavi)
        return;
    m_groupChatNavi->setNavigationBarHidden(false);
    m_groupChatNavi->pushViewController(withBottomBarHidden(screen), true);
}

void GroupCallViewController::setMicMute(bool mute)
{
    m_micMute = mute;
    sipSetMicMute(mute);
    emit micMuteChanged(mute);
}

void GroupCallViewController::setHandsFree(bool on)
{
    m_handsFree = on;
    sipSetSpeakerOn(on);
    // The proximity sensor serves only a phone held to the ear, so it is off while the speaker is
    // on. The idle timer stays disabled in both cases.
    if (on)
        proximityMonitorStop();
    else
        proximityMonitorStart();
    emit handsFreeChanged(on);
}

// ---- texts ----

QString GroupCallViewController::getGroupTitle() const
{
    // The count is appended only when there are rows: a group "Team" gives "Team(3)" with three
    // rows and plain "Team" with none.
    const int n = int(m_session->groupMembers().size());
    const auto titled
        = [n](const QString &name) { return n < 1 ? name : QStringLiteral("%1(%2)").arg(name).arg(n); };
    // Once a group object is loaded it decides alone: if its name is empty or isGrupName() is
    // false, the generic title follows. The stored name is consulted only while no object is
    // there.
    if (m_groupObject) {
        if (!m_groupObject->name().isEmpty() && m_groupObject->isGrupName())
            return titled(m_groupObject->name());
    } else if (!m_groupId.isEmpty()) {
        const QString name = m_chatBL->getGroupNameByGroupID(m_groupId);
        if (!name.isEmpty() && m_chatBL->getGroupNameIsSetByGroupID(m_groupId))
            return titled(name);
    }
    return n < 1 ? QStringLiteral("Voxlin群") : QStringLiteral("Voxlin群(%1)").arg(n);
}

QString GroupCallViewController::getGroupImagePath() const
{
    return m_chatBL->getGroupImagePathByGroupID(m_groupId);
}

QString GroupCallViewController::getGroupChatInvitedName() const
{
    // Falls back step by step: a general text without a profile, then the nickname, then the phone
    // number when the nickname is empty.
    if (!m_callerBaseInfo)
        return QStringLiteral("您的好友");
    const QString nick = m_callerBaseInfo->nickname();
    return nick.isEmpty() ? m_callerBaseInfo->phoneNum() : nick;
}

// ---- settings and platform ----

void GroupCallViewController::addKicedMeetID(const QString &meetId)
{
    UserInfoManager::sharedInstance()->storeKickedMeetID(meetId);
}

void GroupCallViewController::removeKickedMeetID(const QString &meetId)
{
    UserInfoManager::sharedInstance()->removeKickedMeetID(meetId);
}

void GroupCallViewController::proximityMonitorStart()
{
    const GroupCallViews &views = GroupCallViews::instance();
    views.setIdleTimerDisabled(true);
    views.setProximityMonitoring(true);
}

void GroupCallViewController::proximityMonitorStop()
{
    GroupCallViews::instance().setProximityMonitoring(false);
}

// ---- the coach mark over the add button ----

void GroupCallViewController::checkCoachMark()
{
    // Runs at every appearance of the screen, so a mark already standing is not built twice, and
    // calls not started with isP2P2Group never show one.
    if (m_addContactImageView || !m_isP2p2Group)
        return;
    if (platform::UserDefaults::standard()->value(kCoachMarkKey).toBool())
        return;
    auto *button = new QPushButton(this);
    button->setObjectName(QStringLiteral("addContactImageView"));
    const QPixmap image = Image::imageNamed(QStringLiteral("public_tabbar_mengban.png"));
    button->setIcon(QIcon(image));
    button->setIconSize(QSize(114, 88));
    button->setFlat(true);
    // Placed from the right edge once, at creation: at a width of 360 it starts at x 247.
    // resizeEvent does not move it.
    button->setGeometry(width() - 113, 59, 114, 88);
    connect(button, &QPushButton::clicked, this, [this] { finishCoachMark(); });
    button->show();
    button->raise();
    m_addContactImageView = button;
}

void GroupCallViewController::finishCoachMark()
{
    // Deletion is deferred because this also runs from the button's own click.
    if (m_addContactImageView)
        m_addContactImageView->deleteLater();
    m_addContactImageView.clear();
    // The mark counts as seen even if it was never on screen: opening the invite picker or ending
    // such a call writes the key too.
    if (m_isP2p2Group) {
        platform::UserDefaults::standard()->setValue(kCoachMarkKey, true);
        platform::UserDefaults::standard()->synchronize();
    }
}
