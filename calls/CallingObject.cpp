/*
 * Keeps one process-wide hub that turns telephony, conference and push events into actions on the
 * call screen, alerts, local notifications and stored history. Call events are logged, then queued
 * to the GUI thread, where the open screen is looked up before it is touched. Alerts raised here
 * come back through the delegate methods, which match the answer to the call or purpose the alert
 * was shown for. A pushed command is decoded, checked for repeats and given a display name, and
 * its message id is stored before the per-command reaction runs, because the missed-call row reads
 * that id back. Delayed work lives in timers owned by the hub, so it ends with it.
 */
#include "calls/CallingObject.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <mutex>

#include "calls/CallControl.h"
#include "calls/CallPeerLookups.h"
#include "calls/CallingUIHooks.h"
#include "calls/CallingUIView.h"
#include "calls/LocalNotification.h"
#include "calls/PjSipObject.h"
#include "calls/WeixinShare.h"
#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/GkJsonParser.h"
#include "core/MyLog.h"
#include "core/SessionHooks.h"
#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
#include "core/WebApiHooks.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/DeviceIdentity.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sip/CallState.h"
#include "sip/confcodec/ConfCodec.h"
#include "ui/QvProgressHUD.h"

namespace {

std::mutex g_instanceMutex;
// Filled by the first sharedInstance() and emptied by shutDown(). A sharedInstance() after that
// builds a new hub, so queued work that must not bring one back uses existingInstance().
std::unique_ptr<CallingObject> g_instance;

// The hub as it stands, without creating it. The lock only guards the pointer: a reaction run under it
// would deadlock as soon as it reaches sharedInstance() again (the call screen's close does).
CallingObject *existingInstance()
{
    std::lock_guard lock(g_instanceMutex);
    return g_instance.get();
}

void callLog(const QString &line)
{
    MyLog::sharedInstance()->printLogMsg(line);
}

void groupLog(const QString &line)
{
    PjSipObject::ConfHooks::instance().setLogText(line);
}

void post(const QString &name, const QVariant &object = {})
{
    platform::NotificationCenter::defaultCenter()->postNotification(name, object);
}

const QString kUserNamePlaceholder = QStringLiteral("#username#");

// The states after which the user is offered a phone call instead. CALL_STATE_END and
// CALL_STATE_FAILED_WITH_OTHER_ERR are left out on purpose of the split in stateReaction(): they
// close the screen without that offer.
bool isFailureState(int state)
{
    switch (state) {
    case CALL_STATE_SERVER_BUSY:
    case CALL_STATE_CALLEE_OFF_LINE:
    case CALL_STATE_CALLEE_CANNOT_CONNECT:
    case CALL_STATE_CALLEE_BUSY:
    case CALL_STATE_CALLEE_REFUSED:
    case CALL_STATE_CALLEE_NO_RESPONSE:
    case CALL_STATE_REFUSED_BY_CLIENT_CONF:
        return true;
    default:
        return false;
    }
}

void refreshRedDot()
{
    WebApiHooks::instance().refreshRedDot();
}

bool applicationActive()
{
    return platform::AppLifecycle::instance()->state() == platform::AppLifecycle::State::Active;
}

// The name a pushed group command shows for its caller: the first that is known of the group
// nickname, the named contact, the roster friend, the cached profile of a friend of a friend.
QString groupCallerName(const QVariantMap &dic, const QString &number)
{
    const auto &hooks = CallingObjectHooks::instance();
    const QString groupId = dic.value(QStringLiteral("groupid")).toString();
    const QString callerId = dic.value(QStringLiteral("callerID")).toString();
    QString name = hooks.groupNickName(groupId, callerId);
    if (name.isEmpty()) {
        if (const auto contact = hooks.contactByNumber(number))
            name = *contact;
    }
    // A contact whose name is just the number counts as unnamed, so the roster gets a chance to do
    // better. Without a roster friend the number stays: the friend-of-a-friend lookup below runs
    // only for an empty name. So a contact saved as "1234" shows "1234" unless the roster knows
    // the number.
    if (name.isEmpty() || name == number) {
        if (const FriendInfoPtr rosterFriend = CallPeerLookups::friendByPhoneNum(number)) {
            const UserBaseInfoPtr profile = rosterFriend->userBaseInfo();
            // The remark stands in for a missing profile or empty nickname. It can be empty too
            // and then replaces a name that was only the number, which lets the next lookup or the
            // final default apply.
            name = profile && !profile->nickname().isEmpty() ? profile->nickname() : rosterFriend->remark();
        }
    }
    if (name.isEmpty() && !callerId.isEmpty()) {
        if (const FriendOfFriendPtr known = CallPeerLookups::friendOfFriend(callerId))
            name = known->nickName();
    }
    return name.isEmpty() ? QStringLiteral("您的好友") : name;
}

// Tries the address book name for the user's phone, then the profile nickname, then the bare phone
// number. The result is empty when none of them is known, and the caller puts it into the text as
// it is.
QString birthdayFriendName(const QString &userId)
{
    const auto &hooks = CallingObjectHooks::instance();
    const QString phone = hooks.profilePhoneNumber(userId);
    if (!phone.isEmpty()) {
        if (const auto contact = hooks.contactByNumber(phone); contact && !contact->isEmpty())
            return *contact;
    }
    const QString nick = hooks.profileNickName(userId);
    return nick.isEmpty() ? phone : nick;
}

} // namespace

// The constructor runs while the mutex is held, and std::mutex is not recursive: code added to the
// constructor must not reach sharedInstance() or existingInstance(), or the thread blocks on
// itself.
CallingObject *CallingObject::sharedInstance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance.reset(new CallingObject);
    return g_instance.get();
}

void CallingObject::shutDown()
{
    // Declared outside the locked block so that the hub is destroyed after the lock is released.
    // The destructor hides and deletes alerts, and anything that leads from there back to
    // sharedInstance() would otherwise deadlock.
    std::unique_ptr<CallingObject> gone;
    {
        std::lock_guard lock(g_instanceMutex);
        gone = std::move(g_instance);
    }
}

CallingObject::CallingObject()
    : m_delegatequeue(std::make_unique<platform::SerialQueue>(QStringLiteral("voxlin.calling-object")))
{
}

CallingObject::~CallingObject()
{
    // The timers go first because their callbacks hold a plain `this`. The work given to the queue
    // by upgrade() captures nothing of the hub, so the queue can be retired without waiting for a
    // pointer to fall out of use.
    cancelAllTransform();
    platform::SerialQueue::retire(std::move(m_delegatequeue));
    if (m_zuAlertView)
        m_zuAlertView->hide();
    delete m_systemAlert.data();
}

// Strips the user's own country code from the front of a number. With the code "0086", "00861234"
// becomes "1234"; "0086" alone is kept, since the number must be longer than the code, and so is a
// number with another prefix. An empty code leaves the number unchanged.
QString CallingObject::cutOwnCountryCode(const QString &number)
{
    const QString code = UserInfoManager::sharedInstance()->getCountryCode();
    if (!code.isEmpty() && number.size() > code.size() && number.startsWith(code))
        return number.mid(code.size());
    return number;
}

// ---- call events ----

void CallingObject::IncomingCallNotify(
    const QString &callerUserId, const QString &displayName, const QString &incomingCallID)
{
    callLog(QStringLiteral("Incoming call, from: = %1,displayName=%2 getNetFlagStatus():%3")
            .arg(callerUserId, displayName)
            .arg(currentNetworkFlag()));
    post(QStringLiteral("nfGroupTalkHideAlertView"));
    // The display name of a routed call is the service's record of the caller's number.
    const QString number = cutOwnCountryCode(displayName);
    CallPeerLookups::rememberStranger(callerUserId, number);
    // The strings are captured by value: the parameters are references that may be gone by the
    // time the GUI thread runs this.
    platform::dispatch_main_async([callerUserId, number, incomingCallID] {
        CallingUIView::startP2pCall(callerUserId, number, CallingUIView::kIncoming, incomingCallID);
    });
}

void CallingObject::CallStateNotify(int state)
{
    callLog(QStringLiteral("onCallStateNotify callState:%1, %2 getNetFlagStatus():%3")
            .arg(state)
            .arg(QString::fromLatin1(call_state_name(state)))
            .arg(currentNetworkFlag()));
    // The screen is looked for on the GUI thread, in order behind the incoming call's screen start:
    // a call that ends before its screen exists still closes that screen.
    platform::dispatch_main_async([state] {
        // The hub is looked up when the work runs instead of capturing `this`, since shutDown()
        // may have come in between. A state that arrives after that is dropped.
        if (CallingObject *hub = existingInstance())
            hub->stateReaction(state);
    });
}

// Runs on the GUI thread, queued by CallStateNotify(). Each step that may close the screen is
// followed by a fresh CallingUIView::sharedInstance(), so a pointer from before the step is not
// used after it. CALL_STATE_BUILT first reports the accept and then goes on to the button update
// like the other states.
void CallingObject::stateReaction(int state)
{
    if (state == CALL_STATE_BUILT) {
        if (CallingUIView *screen = CallingUIView::sharedInstance())
            screen->peerAccept();
    }
    CallingUIView *screen = CallingUIView::sharedInstance();
    if (!screen) {
        callLog(QStringLiteral("onCallStateNotify return for CallingUIView is nil 2"));
        return;
    }
    screen->setOnCallStateBtnUI(state);
    if (isFailureState(state)) {
        // The alert is raised before peerStop(), because showZuAlert() records the screen that is
        // open at that moment as the one the alert belongs to.
        transformTurnPhoneAlert();
        if (CallingUIView *open = CallingUIView::sharedInstance())
            open->peerStop();
    } else if (state == CALL_STATE_END || state == CALL_STATE_FAILED_WITH_OTHER_ERR) {
        screen->setOnCallStateBtnUI(state);
        LocalNotification::sharedInstance()->stopIncomingCall();
        if (CallingUIView *open = CallingUIView::sharedInstance())
            open->peerStop();
    }
}

void CallingObject::NetStateReportDuringCall(int level)
{
    post(QStringLiteral("p2pCallSignalChangeNotification"), level);
}

void CallingObject::MessageStatus(
    const QString &callId, const QString &to, const QString &body, int status, int scode)
{
    callLog(QStringLiteral("callid=%1  to= %2  body=%3 status= %4 scode=%5")
            .arg(callId, to, body)
            .arg(status)
            .arg(scode));
}

void CallingObject::LoginSipTokenError()
{
    // The web login is synchronous; it must not hold the GUI thread.
    QThread *thread = QThread::create([] { sipUserAuthorize(); });
    // Nobody else owns the thread object: finished() hands it to deleteLater(). The pointer must
    // not be kept or used after start(), as a short login can end at once.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void CallingObject::wifi2HighSpeedWhenCalling()
{
    if (CallingUIView *screen = CallingUIView::sharedInstance())
        screen->netFromWifiTo3G();
}

// ---- conference events ----

void CallingObject::groupChatInviting(
    const QString &inviter, const QString &groupId, const QString &sessionId, const QString &)
{
    post(QStringLiteral("nfGroupTalkHideAlertView"));
    callLog(QStringLiteral("Group incoming call, from caller:=%1, groupID=%2 sessionID=%3 getNetFlagStatus():%4")
            .arg(inviter, groupId, sessionId)
            .arg(currentNetworkFlag()));
    // Read before queueing, so the list holds the user who was logged in when the invitation
    // arrived, even if that changes before the GUI thread gets to it.
    const QStringList invited { UserInfoManager::sharedInstance()->getLoginUserId() };
    platform::dispatch_main_async([inviter, groupId, sessionId, invited] {
        CallingObjectHooks::instance().startGroupChat(inviter, groupId, sessionId, 2, invited, false);
    });
}

void CallingObject::groupChatEnding(const QString &groupId, const QString &sessionId, int code)
{
    groupLog(QStringLiteral("@@@@@群聊会话结束groupChatEnding groupID=%1 sessionID=%2 getNetFlagStatus():%3")
                 .arg(groupId, sessionId)
                 .arg(currentNetworkFlag()));
    callLog(QStringLiteral("groupChatEnding groupID=%1 sessionID=%2 getNetFlagStatus():%3")
            .arg(groupId, sessionId)
            .arg(currentNetworkFlag()));
    // The incoming-call notification is stopped for every code. CALL_STATE_CONFERENCE_EXISTED then
    // returns, so that code does not end the group chat.
    LocalNotification::sharedInstance()->stopIncomingCall();
    if (code == CALL_STATE_CONFERENCE_EXISTED)
        return;
    CallingObjectHooks::instance().endGroupChat(groupId, sessionId);
}

// Builds one block of text per member for the logs, in the order of the user ids, as QMap iterates
// by key; an empty map gives an empty text.
QString CallingObject::userStatusDebugStrByDict(const QMap<QString, UserStatus> &members)
{
    QString text;
    for (auto it = members.cbegin(); it != members.cend(); ++it) {
        const UserStatus &s = it.value();
        // The id is filled into its own string before the flags are joined on, so a "%1" inside an
        // id is not taken for one of the flags' places.
        text += QStringLiteral("{ userID=%1 ").arg(it.key())
            + QStringLiteral("join = %1  quick=%2 kicked=%3  mic=%4\n\n }")
                  .arg(s.join())
                  .arg(s.quit())
                  .arg(s.kicked())
                  .arg(s.mic());
    }
    return text;
}

void CallingObject::groupChatUserStatus(const QString &userId, const QString &groupId,
    const QString &sessionId, const QMap<QString, UserStatus> &members)
{
    const QString text = userStatusDebugStrByDict(members);
    // The member text is filled in last: each arg() call looks for places in the result so far, so
    // a "%" sequence inside the member text must not be there when the earlier values go in.
    groupLog(QStringLiteral("@@@@@收到用户状态groupChatUserStatus caller=%1 groupID=%2 sessionID=%3 "
                            "getNetFlagStatus():%4 userStatus=%5")
                 .arg(userId, groupId, sessionId)
                 .arg(currentNetworkFlag())
                 .arg(text));
    callLog(QStringLiteral(
        "groupChatUserStatus caller=%1 groupID=%2 sessionID=%3 getNetFlagStatus():%4 userStatus=%5")
            .arg(userId, groupId, sessionId)
            .arg(currentNetworkFlag())
            .arg(text));
    CallingObjectHooks::instance().userStatusChanged(members, groupId, sessionId);
}

// Drives the move of a one-to-one call to a group chat by status: 0 enters the conference and
// shows the move as under way, -1 takes that display back, -2 ends the one-to-one call. Other
// values are only logged.
void CallingObject::groupP2PInvitedEnter(
    const QString &userId, const QString &groupId, const QString &sessionId, int status)
{
    groupLog(QStringLiteral("groupP2PEnter caller=%1 gid=%2 sid=%3 status=%4")
                 .arg(userId, groupId, sessionId)
                 .arg(status));
    CallingUIView *screen = CallingUIView::sharedInstance();
    // Sets the three signs of the move together: the group button, the tip and the screen's flag.
    // For turning = true the button gets 0 (disabled); for false it gets 1 and the tip is
    // replaced. The lambda holds a plain screen pointer, so it may only be called within this
    // function.
    auto setTurning = [screen](bool turning, const QString &tip) {
        if (!screen)
            return;
        if (CallingView *view = screen->callingView()) {
            view->callingOperateView()->setGroupChatButtonEnable(turning ? 0 : 1);
            view->callingMidView()->setP2P2GroupChatTipMessage(tip);
        }
        screen->setP2P2GroupChating(turning);
    };
    switch (status) {
    case 0: {
        const int ret = confInvitedEnter(groupId, sessionId);
        groupLog(QStringLiteral("接听会话 ret=%1").arg(ret));
        setTurning(true, QStringLiteral("正在转群聊..."));
        break;
    }
    case -1:
        setTurning(false, QString(QLatin1String("")));
        break;
    case -2:
        if (screen)
            screen->endP2pCallActionWithGroupChat(false);
        break;
    default:
        break;
    }
}

void CallingObject::groupChatEnter(const QString &groupId, const QString &sessionId)
{
    const auto &hooks = CallingObjectHooks::instance();
    CallingUIView *screen = CallingUIView::sharedInstance();
    const bool groupScreen = hooks.hasGroupCallScreen();
    // An open one-to-one screen is replaced by the group chat even if a group screen exists; with
    // neither screen, a group chat is started from scratch. Only a group screen without a
    // one-to-one screen skips this, because the user is already in the right place.
    if (screen || !groupScreen) {
        QStringList invited;
        const QString self = UserInfoManager::sharedInstance()->getLoginUserId();
        if (!self.isEmpty())
            invited.append(self);
        // Read before endP2pCallActionWithGroupChat() below, since the screen may not be usable
        // after it. With user "a" and peer "b" the invited list is [a, b]; without a screen the
        // peer is empty and only "a" is listed.
        const QString peer = screen ? screen->peerUserId() : QString();
        if (!peer.isEmpty())
            invited.append(peer);
        if (screen)
            screen->endP2pCallActionWithGroupChat(true);
        hooks.startGroupChat(peer, groupId, sessionId, 1, invited, true);
    }
    groupLog(QStringLiteral("@@@@@进入会话groupChatEnter gid=%1 sid=%2").arg(groupId, sessionId));
    // Told on both paths, and after startGroupChat() where that runs, so the start comes before
    // the report that the user has entered.
    hooks.userEntedGroupChat(groupId, sessionId);
}

void CallingObject::groupChatErrorWithCaller(
    const QString &, const QString &, const QString &, int code, const QString &detail)
{
    const auto &hooks = CallingObjectHooks::instance();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(detail.toUtf8(), &error);
    // Detail that is not JSON, an empty text included, ends here for every code. Below, the shape
    // must also fit the code: 602 needs an array, 603 and 606 an object. A 602 with an object
    // matches none of these branches and does nothing.
    if (error.error != QJsonParseError::NoError)
        return;
    const QString codeText = QString::number(code);
    if (codeText == QLatin1String("602") && doc.isArray()) {
        hooks.haveLowVersionIDs(doc.array().toVariantList());
    } else if (codeText == QLatin1String("603") && doc.isObject()) {
        hooks.haveNewSessionID(doc.object().value(QStringLiteral("SessionID")).toString());
    } else if (codeText == QLatin1String("606") && doc.isObject()) {
        callLog(QStringLiteral("aDetail = %1").arg(detail));
        hooks.inviteUserOver(doc.object().value(QStringLiteral("Content")).toString());
    } else if (code == confcodec::kErrorNotGroupMember) {
        // Its detail is the service's wording; the call screen says it in the app's own.
        hooks.notGroupMember();
    }
}

// ---- alerts ----

QString CallingObject::failureMessage(int status)
{
    // Several states share a text: a client refusal reads like an offline peer, and a refused call
    // reads like a busy one, so the caller is not told that the peer declined. A status not listed
    // gets the empty default.
    switch (status) {
    case CALL_STATE_SERVER_BUSY:
        return QStringLiteral("服务器忙");
    case CALL_STATE_CALLEE_OFF_LINE:
    case CALL_STATE_REFUSED_BY_CLIENT_CONF:
        return QStringLiteral("对方网络不畅通，暂时不在线");
    case CALL_STATE_CALLEE_CANNOT_CONNECT:
        return QStringLiteral("对方网络不稳定，暂时无法接通");
    case CALL_STATE_CALLEE_BUSY:
    case CALL_STATE_CALLEE_REFUSED:
        return QStringLiteral("对方正忙");
    case CALL_STATE_CALLEE_NO_RESPONSE:
        return QStringLiteral("对方无应答");
    case -1:
        return QStringLiteral("网络连接异常，请检查您的网络或者重启软件");
    default:
        return QString(QLatin1String(""));
    }
}

void CallingObject::showZuAlert(ZuAlertView *alert, int tag)
{
    // A newer alert takes the reference; an older one stays until it is answered, and is answered for
    // the call it was raised for.
    alert->setDelegate(this);
    m_zuAlertView = alert;
    m_zuAlertTag = tag;
    // Entries of alerts destroyed without an answer are dropped here, so the list does not grow
    // with each call.
    std::erase_if(m_raised, [](const RaisedAlert &r) { return r.alert.isNull(); });
    // The screen and the caller's number are recorded now, not when the answer comes. If call A
    // fails and call B starts while A's alert is still up, "手机呼出" on that alert dials A's number.
    m_raised.push_back(
        { alert, tag, CallingUIView::sharedInstance(), UserInfoManager::sharedInstance()->getCallerNum() });
    alert->show();
}

// Finds the record of an alert and removes it, so one alert is answered once. The record is copied
// before erase(), which invalidates the iterator. An alert without a record yields a
// default-constructed RaisedAlert.
CallingObject::RaisedAlert CallingObject::takeRaised(ZuAlertView *alert)
{
    RaisedAlert found;
    for (auto it = m_raised.begin(); it != m_raised.end(); ++it) {
        if (it->alert == alert) {
            found = *it;
            m_raised.erase(it);
            break;
        }
    }
    return found;
}

void CallingObject::showSystemAlert(AlertView *alert, int tag)
{
    // There is one slot for plain alerts, unlike the list behind showZuAlert(): a newer alert
    // takes the reference, and a click on an older one is ignored by
    // alertViewClickedButtonAtIndex().
    m_systemAlert = alert;
    m_systemAlertTag = tag;
    // The hub's plain alerts (the upgrade offer, the kick-off notice) read as text: left-aligned.
    alert->setMessageAlignment(Qt::AlignLeft);
    alert->show();
}

void CallingObject::performAlert(int status)
{
    showZuAlert(ZuAlertView::createWithTryButton(QvProgressHUD::promptTitle(), failureMessage(status),
                    QStringLiteral("取消"), QStringLiteral("手机呼出")),
        kFailureTag);
}

void CallingObject::transformTurnPhoneAlert()
{
    CallingUIView *screen = CallingUIView::sharedInstance();
    if (!screen)
        return;
    // Must stay ahead of the state change below, so that the text names the actual failure. A busy
    // peer gives "对方正忙"; read afterwards, the status could be that of the client refusal and give
    // the offline text.
    performAlert(screen->getCallStatus());
    // The screen then closes as a failed call: with a hang-up.
    screen->setOnCallStateBtnUI(CALL_STATE_REFUSED_BY_CLIENT_CONF);
}

void CallingObject::transformSystemCall(const QString &number)
{
    const auto &hooks = CallingObjectHooks::instance();
    if (hooks.currentDeviceSupportPhone()) {
        hooks.systemCalling(number);
    } else {
        QvProgressHUD::shareInstance()->ShowMessage(QStringLiteral("设备不支持电话功能"));
    }
}

// Offers to add the caller as a contact, if a chain of conditions holds: a number is known, it is
// a mobile number when the user's country code is 0086, it is not a contact and has not been asked
// about before, and it has enough call records. Failing any of them returns silently.
void CallingObject::alertAddFriend()
{
    const auto &hooks = CallingObjectHooks::instance();
    const QString number = UserInfoManager::sharedInstance()->getCallerNum();
    if (number.isEmpty())
        return;
    if (UserInfoManager::sharedInstance()->getCountryCode() == QLatin1String("0086")
        && !is_china_mobile_number(number))
        return;
    if (hooks.contactByNumber(number) || hooks.callAlertExistsByNum(number))
        return;
    // At least five records are needed: with 4 the function returns, with 5 it asks.
    if (CallingUIHooks::instance().callRecordCountByNum(number) <= 4)
        return;
    // Noted before the alert is shown, and whatever the answer: callAlertExistsByNum() above then
    // keeps the same number from being asked about again.
    hooks.addCallAlert(number);
    showZuAlert(ZuAlertView::createWithCancelButton(QvProgressHUD::promptTitle(),
                    QStringLiteral("他还不是您的联系人，为方便以后联络，把他加入联系人？"),
                    QStringLiteral("取消"), QStringLiteral("确定")),
        kAddFriendTag);
}

void CallingObject::alertInviteFriendDelay()
{
    schedule(kInviteDelayMs, [this] { alertInviteFriend(); });
}

void CallingObject::alertInviteFriend()
{
    showZuAlert(ZuAlertView::createWithCancelButton(QvProgressHUD::promptTitle(),
                    QStringLiteral("觉得Voxlin好用，就邀请更多朋友加入Voxlin吧！方便别人也方便自己"),
                    QStringLiteral("取消"), QStringLiteral("邀请")),
        kInviteTag);
}

// Runs fn once after the delay, with the timer kept in m_delayed so that cancelAllTransform() and
// the destructor can stop it. That is why callers may capture `this`. The list has no lock, so
// scheduling, cancelling and the callbacks must share one thread.
void CallingObject::schedule(int delayMs, std::function<void()> fn)
{
    auto timer = std::make_unique<platform::CancellableTimer>();
    platform::CancellableTimer *raw = timer.get();
    m_delayed.push_back(std::move(timer));
    raw->start(delayMs, [this, raw, fn = std::move(fn)] {
        // The timer object goes after its work: the work may schedule more.
        const auto done = fn;
        done();
        // Removes the finished timer by address. The isActive() test spares a running timer: if
        // the work cleared the list and scheduled anew, the new timer may have been given the same
        // address.
        std::erase_if(m_delayed, [raw](const auto &t) { return t.get() == raw && !t->isActive(); });
    });
}

// Drops all delayed work, not just that of a call: the invitation, the friend match and the
// waiting missed-call notifications are in the same list.
void CallingObject::cancelAllTransform()
{
    for (auto &timer : m_delayed)
        timer->cancel();
    m_delayed.clear();
}

// Reaches only the newest alert, as m_zuAlertView holds no other. Older ones stay on screen, and
// their records stay in m_raised for their own answers.
void CallingObject::viewHideZuAlert()
{
    if (m_zuAlertView)
        m_zuAlertView->hide();
    m_zuAlertView = nullptr;
}

void CallingObject::hideZuAlertViewIsChecked(ZuAlertView *alert, bool, int isSure)
{
    // Taken first and held as a local copy, because the reactions below may raise another alert
    // and so change m_raised while this answer is still being handled.
    const RaisedAlert raised = takeRaised(alert);
    if (alert == m_zuAlertView)
        m_zuAlertView = nullptr;
    // Only the screen of the alert's own call is stopped: a call opened since is not this answer's.
    const auto stopOwnScreen = [&raised] {
        if (raised.screen && raised.screen == CallingUIView::sharedInstance())
            raised.screen->peerStop();
    };
    switch (raised.tag) {
    case kFailureTag:
        // The order matters: the failed call's screen is stopped before the phone call starts. The
        // add-contact question follows for either answer and may put up a second alert in place of
        // this one.
        stopOwnScreen();
        if (isSure)
            transformSystemCall(raised.number);
        alertAddFriend();
        break;
    case kAddFriendTag:
        stopOwnScreen();
        if (isSure)
            CallingObjectHooks::instance().addOneContact(raised.number);
        break;
    case kInviteTag:
        if (isSure)
            sendWeixinShare();
        break;
    default:
        break;
    }
}

void CallingObject::ZuAlertViewRetry()
{
    m_zuAlertView = nullptr;
    auto *settings = UserInfoManager::sharedInstance();
    CallingUIView::startP2pCall(
        settings->getRetryVoxLinId(), settings->getCallerNum(), CallingUIView::kOutgoing, QString());
}

// ---- sharing ----

bool CallingObject::isWeiXinAvalable()
{
    return WeixinShare::isWeiXinAvalable();
}

void CallingObject::sendWeixinShare()
{
    WeixinShare::sendWeixinShare();
}

// ---- upgrade and kick-off ----

void CallingObject::upgrade()
{
    // Done on the caller's thread, before the check for a queue, so it happens even when no
    // configuration is fetched.
    UserInfoManager::sharedInstance()->setSmsVerificationCodeCount(2);
    if (!m_delegatequeue)
        return;
    // The fetch returns its result directly and so would hold up the calling thread; the queue
    // takes it instead. The lambda captures nothing, which lets it outlive the hub, and the answer
    // finds the hub again on the GUI thread.
    m_delegatequeue->async([] {
        QString reply;
        // The second fetch, with its first argument true, runs only if the first one fails. If
        // both fail nothing is shown to the user.
        if (!fetchGkConfig(false, false, &reply) && !fetchGkConfig(true, false, &reply))
            return;
        const GkEntity entity = GkJsonParser::parserJson(reply);
        const int flag = entity._upgrade();
        const QString url = entity._downloadurl();
        const QString content = entity._upgrateContent();
        platform::dispatch_main_async([flag, url, content] {
            if (CallingObject *hub = existingInstance())
                hub->offerUpgrade(flag, url, content);
        });
    });
}

void CallingObject::offerUpgrade(int upgradeFlag, const QString &downloadUrl, const QString &content)
{
    // Only flags 1 and 2 lead to an offer, and both give the same alert. For another flag, such as
    // 0, the stored download address is left as it was.
    if (upgradeFlag != 1 && upgradeFlag != 2)
        return;
    // Stored before the alert is shown, because the click handler gets no address of its own and
    // reads it back with getUpdateUrl().
    UserInfoManager::sharedInstance()->setUpdateUrl(downloadUrl);
    showSystemAlert(
        new AlertView(QvProgressHUD::promptTitle(),
            QStringLiteral("Voxlin检测到更新的版本,请去Voxlin官网或AppStore安装升级.\n\n") + content, this,
            QStringLiteral("取消"), { QStringLiteral("升级") }),
        kUpgradeTag);
}

void CallingObject::mainThreadKickOffUserByTips(const QString &tips)
{
    // The session is ended before the notice appears, so the logout does not depend on the user
    // answering it. The answer only leads to kickingCurrentCount().
    sipLogout();
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveName(settings->getUserName(), QString(QLatin1String("")));
    SessionHooks::instance().setPasswordErrorReLoginFlag(true);
    showSystemAlert(
        new AlertView(QStringLiteral("下线通知"), tips, this, QStringLiteral("确定"), {}), kKickOffTag);
}

void CallingObject::alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex)
{
    if (alert != m_systemAlert)
        return;
    // Copied and the reference cleared before acting, so a second click of the same alert no
    // longer matches, and an alert raised by the reaction can take the slot.
    const int tag = m_systemAlertTag;
    m_systemAlert = nullptr;
    if (tag == kUpgradeTag) {
        if (buttonIndex != 1)
            return;
        // Only a web address leaves the app: the configuration cannot make it run anything else.
        const QUrl url(UserInfoManager::sharedInstance()->getUpdateUrl());
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            platform::openDesktopUrl(url);
        else
            callLog(QStringLiteral("update url refused: not a web address"));
    } else if (tag == kKickOffTag) {
        CallingObjectHooks::instance().kickingCurrentCount();
    }
}

// ---- push commands ----

void CallingObject::MessageRecieved(const QString &body)
{
    // Commands carry numbers and names of other people: the callLog gets what identifies the command,
    // never its body.
    if (body.size() > kMaxPushBody) {
        callLog(QStringLiteral("onMessageRecieved: %1 bytes dropped, too long").arg(body.size()));
        return;
    }
    // Decoding comes after the length check, so an oversized body costs neither decoding nor
    // parsing.
    const QString text = base64_decode_string(body);
    if (!isApiResponseValid(text)) {
        callLog(QStringLiteral("onMessageRecieved: %1 bytes dropped, not a command getNetFlagStatus():%2")
                .arg(body.size())
                .arg(currentNetworkFlag()));
        return;
    }
    // A field that is missing or of another type reads as an empty string, list or object here, so
    // the tests below need no separate check for presence.
    const QJsonObject object = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString cmd = object.value(QStringLiteral("cmd")).toString();
    // Tells a text, even an empty one, from a missing or non-text content. The placeholder,
    // birthday, friend and group-call steps below depend on it; the final reaction by command does
    // not.
    const bool hasContent = object.value(QStringLiteral("content")).isString();
    QString content = object.value(QStringLiteral("content")).toString();
    const QString href = object.value(QStringLiteral("href")).toString();
    const QVariant list = object.value(QStringLiteral("list")).toVariant();
    const QJsonObject data = object.value(QStringLiteral("data")).toObject();
    const QString id = object.value(QStringLiteral("id")).toString();
    QVariantMap dic = data.toVariantMap();
    callLog(QStringLiteral("onMessageRecieved cmd=%1 id=%2 getNetFlagStatus():%3")
            .arg(cmd.left(64), id.left(64))
            .arg(currentNetworkFlag()));

    auto *settings = UserInfoManager::sharedInstance();
    // Comes before the id is stored: a dropped message must not become the last received id, which
    // the missed-call row uses as its key.
    if (cmd == QLatin1String("missed_call") && !id.isEmpty()
        && std::ranges::find(m_refusedCalls, id) != m_refusedCalls.end()) {
        callLog(QStringLiteral("missed_call %1 dropped: the user refused that call").arg(id.left(64)));
        return;
    }
    if (!id.isEmpty()) {
        // Stored even for a repeat, which the next check then drops. A message without an id skips
        // all of this, so it is never treated as a repeat here and leaves the previous id in
        // place.
        settings->saveReceiveMessageID(id);
        if (settings->isSavedCurrentID(id))
            return;
        settings->saveIDToArray(id);
    }

    static const QStringList namedCommands { QStringLiteral("missed_call"), QStringLiteral("add_friend"),
        QStringLiteral("group_missed_call"), QStringLiteral("group_noacceptmsg") };
    const bool groupCommand
        = cmd == QLatin1String("group_missed_call") || cmd == QLatin1String("group_noacceptmsg");
    if (hasContent && namedCommands.contains(cmd)
        && content.contains(kUserNamePlaceholder, Qt::CaseInsensitive)) {
        const QString number = cutOwnCountryCode(dic.value(QStringLiteral("callerTel")).toString());
        QString name;
        if (groupCommand) {
            name = groupCallerName(dic, number);
            QString tip = dic.value(QStringLiteral("tipcontent")).toString();
            // With the name "Li", a tip of "#username# called" becomes "Li~~~~ called", while the
            // content gets the plain name. The tip goes back into dic, so both the notification
            // and groupNonAcceptAction() see the filled text.
            tip.replace(kUserNamePlaceholder, name + QStringLiteral("~~~~"));
            dic.insert(QStringLiteral("tipcontent"), tip);
        } else {
            name = CallPeerLookups::contactNameByNumber(number);
            if (name.isEmpty())
                name = number;
        }
        content.replace(kUserNamePlaceholder, name);
    }

    if (hasContent) {
        auto *defaults = platform::UserDefaults::standard();
        if (cmd == QLatin1String("happy_birthday")) {
            // Set before the check for an active app further down, which reads it back. In an app
            // that is not active the flag simply stays stored.
            defaults->setValue(QStringLiteral("MsgReceivedShowBirAnima"), 1);
            defaults->synchronize();
        } else if (cmd == QLatin1String("friend_birthday")) {
            settings->saveBirthdayRedDotIcon(1);
            refreshRedDot();
            defaults->setValue(QStringLiteral("HadReadBirthdayFriend"), QStringLiteral("2"));
            defaults->synchronize();
            if (content.contains(kUserNamePlaceholder, Qt::CaseInsensitive)) {
                const QString userId = dic.value(QStringLiteral("userid")).toString();
                QString name;
                if (!userId.isEmpty()) {
                    name = birthdayFriendName(userId);
                    if (const FriendInfoPtr rosterFriend = CallPeerLookups::friendByVoxLinId(userId)) {
                        if (const UserBaseInfoPtr profile = rosterFriend->userBaseInfo())
                            profile->setBirthday(dic.value(QStringLiteral("birthday")).toString());
                    }
                }
                content.replace(kUserNamePlaceholder, name);
            }
        } else if (cmd == QLatin1String("add_friend")) {
            // The whole decoded message is captured by value, since the parameter and the locals
            // are gone when the delay ends.
            schedule(kFriendMatchDelayMs, [text] {
                CallingObjectHooks::instance().friendReverseMatch(text);
            });
        } else if (cmd == QLatin1String("groupcall_start")) {
            post(QStringLiteral("nfGroupChatBegin"), data.toVariantMap());
            // The group-call start and end are finished with their notification: returning here
            // skips both the local notification and the reaction by command.
            return;
        } else if (cmd == QLatin1String("groupcall_end")) {
            post(QStringLiteral("nfGroupChatEnd"), data.toVariantMap());
            return;
        }
    }

    // The system notification is only for an app that is not active. Without content the key is
    // left out, and alertLocalNotification() then shows nothing.
    if (!applicationActive()) {
        QVariantMap message;
        if (hasContent)
            message.insert(QStringLiteral("content"), content);
        message.insert(QStringLiteral("cmd"), cmd);
        message.insert(QStringLiteral("listArray"), list);
        message.insert(QStringLiteral("url"), href);
        message.insert(QStringLiteral("dataDic"), dic);
        if (cmd == QLatin1String("missed_call") || cmd == QLatin1String("group_missed_call"))
            schedule(kLocalNotificationDelayMs, [this, message] { alertLocalNotification(message); });
        else
            alertLocalNotification(message);
    } else if (cmd == QLatin1String("happy_birthday")) {
        auto *defaults = platform::UserDefaults::standard();
        // A value that was never stored reads as 0, so a missing "BirthdayIsPlaying" means that
        // nothing is playing and the tips may show.
        if (defaults->value(QStringLiteral("BirthdayIsPlaying")).toInt() != 1
            && defaults->value(QStringLiteral("MsgReceivedShowBirAnima")).toInt() == 1) {
            SessionHooks::instance().showFriendBirthdayTips();
        }
    }

    // Runs at once for an active and an inactive app alike. A missed call's history row is
    // therefore handled before its delayed notification is due.
    reciveMsgForDoSomeThingByCmdType(cmd, dic);
}

// Remembers refused calls so that MessageRecieved() can drop the missed_call that names the same
// id. The newest goes in front and the resize cuts from the end, so the oldest is forgotten first.
// An empty id is not kept.
void CallingObject::noteRefusedCall(const QString &callId)
{
    if (callId.isEmpty())
        return;
    m_refusedCalls.insert(m_refusedCalls.begin(), callId);
    if (m_refusedCalls.size() > kRefusedCallsKept)
        m_refusedCalls.resize(kRefusedCallsKept);
}

void CallingObject::alertLocalNotification(const QVariantMap &message)
{
    const QString content = message.value(QStringLiteral("content")).toString();
    const QString cmd = message.value(QStringLiteral("cmd")).toString();
    // A group_noacceptmsg is silent even with a text: it still reaches groupNonAcceptAction(),
    // which updates the group list and the red dot.
    if (content.isEmpty() || cmd == QLatin1String("group_noacceptmsg"))
        return;
    LocalNotification::sharedInstance()->startIncomingPushMessage(content, cmd,
        message.value(QStringLiteral("url")).toString(), message.value(QStringLiteral("listArray")),
        message.value(QStringLiteral("dataDic")));
}

void CallingObject::groupNonAcceptAction(const QVariantMap &dic)
{
    CallingObjectHooks::instance().addOrInsertGroupChat(dic);
    // The keys change on the way: "groupid" becomes "groupId", and "tipcontent" becomes "content".
    // Listeners of the notification below get the new names.
    const QVariantMap tip { { QStringLiteral("groupId"), dic.value(QStringLiteral("groupid")) },
        { QStringLiteral("content"), dic.value(QStringLiteral("tipcontent")) } };
    platform::dispatch_main_async([tip] {
        // The red dot is saved before the refresh and the notification, so whoever reacts to
        // either finds the new value in the settings.
        UserInfoManager::sharedInstance()->saveGroupChatRedDot(true);
        refreshRedDot();
        post(QStringLiteral("nfGroupTalkControllerNoneAcceptMarkRedDotAndRefreshInfo"), tip);
    });
}

void CallingObject::reciveMsgForDoSomeThingByCmdType(const QString &cmd, const QVariantMap &dic)
{
    auto *settings = UserInfoManager::sharedInstance();
    if (cmd == QLatin1String("missed_call")) {
        const auto &history = CallingUIHooks::instance();
        // The row is keyed by the last received message id: a message without an id keeps the
        // previous one, so a missed call repeated without its id writes no second row.
        const QString lastId = settings->getReceiveMessageID();
        // The hook is tested before it is called, as calling an empty std::function-like hook is
        // an error; without it, or without a last id, the row is written unchecked.
        if (!lastId.isEmpty() && history.callRecordMessageIdExists && history.callRecordMessageIdExists(lastId))
            return;
        CallRecord row;
        row.phone
            = cutOwnCountryCode(cipher_decrypt_string(dic.value(QStringLiteral("callerTel")).toString()));
        row.seconds = 0;
        row.callType = 6204;
        row.messageId = lastId;
        const QDateTime time = parse_datetime_string(dic.value(QStringLiteral("time")).toString());
        // The row's time is in whole seconds since the epoch. A time that is missing or cannot be
        // parsed is replaced by the moment of arrival.
        row.tick = time.isValid() ? time.toSecsSinceEpoch() : QDateTime::currentSecsSinceEpoch();
        // A caller the address book does not know is named by the number: the history keeps no row
        // without a name.
        row.name = CallPeerLookups::contactNameByNumber(row.phone);
        if (row.name.isEmpty())
            row.name = row.phone;
        settings->setCurrentCallIfSuc(true);
        row.groupID = settings->getCallRecordGroupID(row.phone);
        history.addCallRecord(row);
        history.updateCallRecord();
    } else if (cmd == QLatin1String("group_missed_call") || cmd == QLatin1String("group_noacceptmsg")) {
        groupNonAcceptAction(dic);
    } else if (cmd == QLatin1String("kickoff")) {
        const QString tips = QStringLiteral("您的Voxlin账号已于%1在其他地方登录。请注意账号安全。")
                                 .arg(dic.value(QStringLiteral("time")).toString());
        mainThreadKickOffUserByTips(tips);
    } else if (cmd == QLatin1String("check_update")) {
        const QString type = dic.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("app_version")) {
            // A plain inequality, not a comparison of which is newer: on version 2.0, both "2.1"
            // and "1.9" light the update icon. This branch only sets the icon and red dots; the
            // alert comes from upgrade(), used for the two types below.
            if (dic.value(QStringLiteral("v")).toString() != platform::DeviceIdentity::bundleVersion()) {
                settings->saveUpdateNewIcon(1);
                settings->saveRedDotIcon(0);
                refreshRedDot();
            }
        } else if (type == QLatin1String("theme") || type == QLatin1String("key_sound")) {
            upgrade();
        }
    }
}
