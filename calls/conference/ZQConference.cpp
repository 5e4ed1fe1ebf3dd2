/*
 * Stands between the SIP wrapper and its former callback receiver, turning room calls and room
 * messages into ConfCallback events and passing ordinary ones on. AttachSuaObj takes the wrapper's
 * delegate slot and DetachSuaObj gives it back. The state rests on two ids: m_confId is the room
 * being entered or in progress, m_onInvitingConfId the room that invites. The m_onP2p flags follow
 * a two-party call and its switch to a room, in which both sides hang up and then meet in the room
 * call. Outgoing events run later on the main thread, after the handler that caused them.
 */
#include "calls/conference/ZQConference.h"

#include <QStringList>

#include <utility>

#include "sip/confcodec/ConfCodec.h"
#include "core/DeploymentConfig.h"
#include "core/MyLog.h"
#include "platform/Dispatch.h"
#include "sip/CPjsua.h"

namespace {

void confLog(const QString &line)
{
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("ZQC - ") + line);
}

// States that end a call. 7 and 9 are left out, and since 9 is kCallBuilt, a state can never count
// as both built and ending.
bool isEndingState(int state)
{
    switch (state) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
        return true;
    default:
        return false;
    }
}

constexpr int kCallBuilt = 9;

// Adapts the wrapper to the port interface by converting between Qt and standard strings. It does
// not own the wrapper, which must outlive the port.
class CPjsuaPort : public ConfSuaPort
{
public:
    explicit CPjsuaPort(CPjsua *sua)
        : m_sua(sua)
    {
    }
    PjsuaCallback *callbackDelegate() const override { return m_sua->callbackDelegate(); }
    void setDelegate(PjsuaCallback *delegate) override { m_sua->setDelegate(delegate); }
    QString userName() override { return QString::fromUtf8(m_sua->accountState().userName); }
    QString peerUserName() override { return QString::fromStdString(m_sua->peerUserName()); }
    bool isUserRegistered() override { return m_sua->isUserRegistered(); }
    int makeCall2(const QString &to, const QByteArray &headers) override
    {
        // The temporary made by toUtf8 lives until the call returns, so the pointer is valid only
        // for the length of the call.
        return m_sua->makeCall2(to.toUtf8().constData(), headers.constData());
    }
    int answerCall(int status) override { return m_sua->answerCall(status); }
    int endCall() override { return m_sua->endCall(); }
    int answerCall(int status, const std::string &callId) override
    {
        return m_sua->answerCall(status, callId);
    }
    int endCall(const std::string &callId) override { return m_sua->endCall(callId); }
    std::string currentCallId() override { return m_sua->currentCallId(); }
    int sendMessageEx(const QByteArray &body, const QString &to, const QByteArray &headers) override
    {
        return m_sua->sendMessageEx(body.constData(), to.toUtf8().constData(), headers.constData());
    }

private:
    CPjsua *m_sua;
};

} // namespace

// A null wrapper gives a null port, which AttachSuaObj answers with BadArgument.
std::unique_ptr<ConfSuaPort> confSuaPort(CPjsua *sua)
{
    return sua ? std::make_unique<CPjsuaPort>(sua) : nullptr;
}

ZQConference::ZQConference() = default;

ZQConference::~ZQConference()
{
    // Detaching comes first, so the wrapper no longer calls into this object; the cleared flag
    // then keeps blocks that are still queued from touching it.
    DetachSuaObj();
    *m_alive = false;
}

int ZQConference::AttachSuaObj(std::unique_ptr<ConfSuaPort> sua, ConfCallback *confCb)
{
    if (!sua || !confCb)
        return BadArgument;
    // A room in progress holds on to its port: attaching is refused until m_confId is empty again.
    if (!m_confId.isEmpty())
        return WrongState;
    m_onP2pCalling = false;
    m_userId.clear();
    m_peerUserId.clear();
    m_confId.clear();
    m_onInvitingConfId.clear();
    m_meCategory = kCategoryInvited;
    m_onP2pEntering = false;
    m_onP2pInviting = false;
    m_sua = std::move(sua);
    m_confCb = confCb;
    // The former receiver is read before the slot is overwritten. In the other order m_oldPjsuaCb
    // would be this object, and passOn would feed its events back into it.
    m_oldPjsuaCb = m_sua->callbackDelegate();
    m_sua->setDelegate(this);
    return Success;
}

void ZQConference::DetachSuaObj()
{
    if (!m_sua)
        return;
    // Both timers go first, since their callbacks act on the port and the room ids that are
    // dropped below. The flags m_onP2pCalling, m_onP2pEntering and m_onP2pInviting keep their
    // values here; AttachSuaObj resets them.
    m_enteringTimer.cancel();
    m_invitingTimer.cancel();
    // Only while the engine still holds the wrapper's delegate slot: a later receiver keeps its own.
    if (m_oldPjsuaCb && m_sua->callbackDelegate() == this)
        m_sua->setDelegate(m_oldPjsuaCb);
    m_sua.reset();
    m_confCb = nullptr;
    m_oldPjsuaCb = nullptr;
    m_userId.clear();
    m_peerUserId.clear();
    m_confId.clear();
    m_onInvitingConfId.clear();
    m_onP2pUsers.clear();
    m_lastRoomId.clear();
    m_roomCallId.clear();
}

// Runs fn later on the main thread, if this object still exists by then. Callers copy what fn
// needs into it, because members such as m_confId are often cleared right after the event is
// queued.
void ZQConference::queue(std::function<void(ZQConference &)> fn)
{
    std::weak_ptr<bool> alive = m_alive;
    platform::dispatch_main_async([this, alive, fn = std::move(fn)] {
        const auto token = alive.lock();
        if (token && *token)
            fn(*this);
    });
}

void ZQConference::report(std::function<void(ConfCallback &)> fn)
{
    // The receiver is looked up when the block runs, not when it is queued, so events still
    // waiting when DetachSuaObj runs are dropped.
    queue([fn = std::move(fn)](ZQConference &self) {
        if (self.m_confCb)
            fn(*self.m_confCb);
    });
}

void ZQConference::passOn(std::function<void(PjsuaCallback &)> fn)
{
    queue([fn = std::move(fn)](ZQConference &self) {
        if (self.m_oldPjsuaCb)
            fn(*self.m_oldPjsuaCb);
    });
}

void ZQConference::readUserId()
{
    if (m_sua)
        m_userId = m_sua->userName();
}

// Prefers the peer recorded from the call's own events and asks the wrapper only when none is
// recorded. The result may be empty.
QString ZQConference::currentPeer()
{
    if (!m_peerUserId.isEmpty())
        return m_peerUserId;
    return m_sua ? m_sua->peerUserName() : QString();
}

void ZQConference::sendCommand(const QByteArray &body, const QString &to, const char *messageType, int tag)
{
    // The port must be attached; callers check that. The tag comes back in onMessageStatus, which
    // uses it to tell the answers to these commands from those to ordinary messages.
    m_sua->sendMessageEx(body, to, confcodec::messageHeaderJson(messageType, tag));
}

// Entering

int ZQConference::Enter2(const QString &groupId, const QString &sessionId, const QStringList &userIds)
{
    confLog(QStringLiteral("Enter %1 %2").arg(groupId, sessionId));
    return enter(groupId, sessionId, kCategoryStarter, userIds);
}

int ZQConference::P2PEnter2(const QString &groupId, const QString &sessionId, const QStringList &userIds)
{
    confLog(QStringLiteral("P2PEnter %1 %2").arg(groupId, sessionId));
    return enter(groupId, sessionId, kCategoryStarter, userIds);
}

int ZQConference::InvitedEnter(const QString &groupId, const QString &sessionId)
{
    confLog(QStringLiteral("InvitedEnter %1 %2").arg(groupId, sessionId));
    return enter(groupId, sessionId, kCategoryInvited, {});
}

int ZQConference::enter(
    const QString &groupId, const QString &sessionId, int category, const QStringList &userIds)
{
    // Refreshed before the checks, since the test for an empty m_userId below relies on the
    // current account name.
    readUserId();
    if (sessionId.isEmpty())
        return BadArgument;
    if (!m_sua || m_userId.isEmpty())
        return WrongState;
    if (!m_confId.isEmpty())
        return AlreadyInConference;
    if (!m_sua->isUserRegistered())
        return NotRegistered;
    // A two-party call this side hung up itself (its end button, a call the service lost) ends
    // without a state from the wrapper: with no call in progress there is nothing to switch from.
    if (m_onP2pCalling && m_sua->currentCallId().empty()) {
        confLog(QStringLiteral("the two-party call with %1 is over").arg(m_peerUserId));
        m_onP2pCalling = false;
        m_peerUserId.clear();
    }
    // Set before the call is placed or answered, so that states and messages arriving from now on
    // are matched to this room. A failure clears m_confId again at the end, while m_lastRoomId
    // stays.
    m_confId = sessionId;
    m_lastRoomId = sessionId;
    m_meCategory = category;
    int result = Success;
    // With no two-party call the room is reached directly: a starter calls the room id as if it
    // were a user, and an invited user answers the ringing call by its stored id.
    if (!m_onP2pCalling) {
        confLog(QStringLiteral("enter when idle %1 %2").arg(groupId, sessionId));
        if (category == kCategoryStarter) {
            const auto headers = confcodec::headerListJson(confcodec::roomCallHeaders(groupId, userIds));
            result = m_sua->makeCall2(sessionId, headers);
            if (result == Success)
                m_roomCallId = m_sua->currentCallId();
        } else {
            result = m_sua->answerCall(200, m_roomCallId);
        }
    } else {
        confLog(QStringLiteral("enter when p2p %1 %2").arg(groupId, sessionId));
        const QString peer = currentPeer();
        // A room as the current peer means the call in progress is not a two-party one, so there
        // is nobody to send a switch request to.
        if (peer.isEmpty() || peer.startsWith(QLatin1String(confcodec::kRoomPrefix))) {
            result = WrongState;
        } else if (category == kCategoryStarter) {
            const QByteArray body = confcodec::encode(confcodec::inviteUsers(sessionId, m_userId, userIds));
            confLog(QStringLiteral("(enter)send invite msg[%1]").arg(QString::fromLatin1(body)));
            // The starter only asks here, and Success means that the request went out. For room R,
            // m_confId is already R, but R is called only after the peer's 200 reaches
            // onMessageStatus and the entering timer has run out.
            sendCommand(body, peer, "None", confcodec::kTagSwitchRequest);
            m_onP2pEntering = true;
            m_onP2pUsers = userIds;
            const QString own = m_userId;
            report([own, groupId, sessionId](
                       ConfCallback &cb) { cb.On_P2P_To_Conf(own, groupId, sessionId, P2PRequestSent); });
        } else {
            // The invited side of a switch answers the room call whose id onIncomingCallNotify
            // stored, then forgets the two-party call, so that later states count for the room.
            result = m_sua->answerCall(200, m_roomCallId);
            m_onP2pInviting = false;
            m_onP2pCalling = false;
            m_peerUserId.clear();
        }
    }
    // Undoes the claim on the room; otherwise the next attempt would get AlreadyInConference.
    if (result != Success) {
        m_confId.clear();
        m_meCategory = kCategoryInvited;
    }
    return result;
}

// The switch

void ZQConference::onEnteringTimeout()
{
    // Cleared before the room is called: from here on an ending state belongs to the room call,
    // and onCallStateNotify must no longer skip it.
    m_onP2pEntering = false;
    if (!m_sua || m_confId.isEmpty())
        return;
    // The group id is empty because only the user list was kept from the switch request.
    const auto headers = confcodec::headerListJson(confcodec::roomCallHeaders({}, m_onP2pUsers));
    if (m_sua->makeCall2(m_confId, headers) == Success)
        m_roomCallId = m_sua->currentCallId();
}

void ZQConference::onInvitingTimeout()
{
    const QString caller = m_onP2pInvitingCaller;
    const QString gid = m_onP2pInvitingGid;
    const QString sid = m_onP2pInvitingSid;
    confLog(QStringLiteral("switch wait for %1 ran out").arg(sid));
    // The awaited room call did not come in time. The receiver hears of the failed switch and also
    // of the room's end, with a fixed code in place of a call state.
    report([caller, gid, sid](ConfCallback &cb) { cb.On_P2P_To_Conf(caller, gid, sid, P2PFailed); });
    report([gid, sid](ConfCallback &cb) { cb.On_Ending(gid, sid, kSwitchWaitEndCode); });
}

// Sorts answers by tag. Those to a switch request drive the switch, those to room commands are
// swallowed, and the rest go to the former receiver. For a switch request 200 means accepted and
// anything above 299 refused; a status in between, such as 202, changes nothing and the wait goes
// on.
int ZQConference::onMessageStatus(
    const std::string &callId, const std::string &uri, const std::string &body, int status, int tag)
{
    if (tag == confcodec::kTagSwitchRequest) {
        if (m_onP2pEntering && status == 200) {
            m_sua->endCall();
            // The peer hangs up the two-party call too; its end may already be queued behind this
            // answer. Until the room is called, an ending state is that call's, not the room's.
            m_enteringTimer.start(kEnteringDelayMs, [this] { onEnteringTimeout(); });
            const QString own = m_userId;
            const QString room = m_confId;
            report([own, room](ConfCallback &cb) { cb.On_P2P_To_Conf(own, QString(), room, P2PAccepted); });
        } else if (m_onP2pEntering && status > 299) {
            const QString own = m_userId;
            const QString room = m_confId;
            // After a refusal the two-party call simply goes on: m_onP2pCalling stays true, and
            // with m_confId empty its later states take the two-party path again.
            m_confId.clear();
            m_meCategory = kCategoryInvited;
            m_onP2pEntering = false;
            m_onP2pUsers.clear();
            report([own, room](ConfCallback &cb) { cb.On_P2P_To_Conf(own, QString(), room, P2PRefused); });
        }
        return 0;
    }
    if (tag == confcodec::kTagRoomCommand)
        return 0;
    passOn([callId, uri, body, status, tag](
               PjsuaCallback &cb) { cb.onMessageStatus(callId, uri, body, status, tag); });
    return 0;
}

// Incoming calls and call states

int ZQConference::onIncomingCallNotify(
    const std::string &callerUserId, const std::string &callerDisplayName, const std::string &sipCallId)
{
    const QString caller = QString::fromStdString(callerUserId);
    const QString display = QString::fromStdString(callerDisplayName);
    const QString callId = QString::fromStdString(sipCallId);
    confLog(QStringLiteral("incoming call: %1 %2 %3").arg(caller, display, callId));
    const auto passOnCall = [&] {
        passOn([callerUserId, callerDisplayName, sipCallId](PjsuaCallback &cb) {
            cb.onIncomingCallNotify(callerUserId, callerDisplayName, sipCallId);
        });
    };
    // One room at a time: while a room is being entered or in progress, each further call is
    // answered with 486, the SIP code for busy, and nobody is told.
    if (!m_confId.isEmpty()) {
        m_sua->answerCall(486);
        return 0;
    }
    if (caller.startsWith(QLatin1String(confcodec::kRoomPrefix))) {
        // In a room's call the display name carries the inviter and the group id, because the
        // caller is the room itself.
        const auto inviter = confcodec::splitInviterDisplay(display);
        const bool usable = confcodec::isRoomId(caller) && m_confCb;
        if (m_onP2pInviting) {
            // During a switch only the room named in the request may ring. If R1 was promised, a
            // call from R2 gets busy.
            if (m_onInvitingConfId.isEmpty() || m_onInvitingConfId != caller) {
                m_sua->answerCall(486);
            } else if (usable) {
                // The promised call has arrived, so the wait must not run out any more. Its id is
                // kept because enter() answers exactly that call.
                m_invitingTimer.cancel();
                m_roomCallId = sipCallId;
                const QString room = m_onInvitingConfId;
                report([inviter, room](ConfCallback &cb) {
                    cb.On_P2P_To_Conf(inviter.inviter, inviter.groupId, room, P2PRoomCallArrived);
                });
            } else {
                passOnCall();
            }
        } else if (usable) {
            // An invitation without a switch. These ids link it to what may follow: InvitedEnter
            // answers m_roomCallId, and messages about the room are matched against the other two.
            m_onInvitingConfId = caller;
            m_lastRoomId = caller;
            m_roomCallId = sipCallId;
            report([inviter, caller, callId](ConfCallback &cb) {
                cb.On_Inviting(inviter.inviter, inviter.groupId, caller, callId);
            });
        } else {
            passOnCall();
        }
        return 0;
    }
    // Between the hang-up of the two-party call and the arrival of the room call, an ordinary
    // caller gets busy too, so it cannot take the room call's place.
    if (m_onP2pInviting) {
        m_sua->answerCall(486);
        return 0;
    }
    // Remembered for a later switch request, which is followed only if it names this peer.
    m_peerUserId = caller;
    passOnCall();
    return 0;
}

// Assigns a state to the first match: the room in m_confId, then the inviting room, then a
// two-party call. Only the last kind is passed to the former receiver. For example, state 4 with
// m_confId set to R gives On_Ending for R with code 4, while the same state with both ids empty
// goes on unchanged.
int ZQConference::onCallStateNotify(int state)
{
    confLog(QStringLiteral("call state %1").arg(state));
    const bool ending = isEndingState(state);
    if (!m_confId.isEmpty()) {
        // While m_onP2pEntering is set, an ending state comes from the two-party call being
        // replaced and is skipped. Without this test, its hang-up would end the room before it is
        // called.
        if (ending && !m_onP2pEntering) {
            const QString own = m_userId;
            const QString room = m_confId;
            if (m_onP2pCalling)
                report([own, room](ConfCallback &cb) { cb.On_P2P_To_Conf(own, QString(), room, P2PFailed); });
            report([room, state](ConfCallback &cb) { cb.On_Ending(QString(), room, state); });
            m_onP2pCalling = false;
            m_peerUserId.clear();
            m_roomCallId.clear();
            m_confId.clear();
            m_meCategory = kCategoryInvited;
        } else if (state == kCallBuilt) {
            m_onP2pEntering = false;
            m_onP2pCalling = false;
            m_peerUserId.clear();
            const QString room = m_confId;
            report([room](ConfCallback &cb) { cb.On_Entered(QString(), room); });
        }
        return 0;
    }
    if (!m_onInvitingConfId.isEmpty()) {
        // The same rule for the invited side: during a switch the ending two-party call must not
        // cancel the invitation.
        if (ending && !m_onP2pInviting) {
            const QString own = m_userId;
            const QString room = m_onInvitingConfId;
            if (m_onP2pCalling)
                report([own, room](ConfCallback &cb) { cb.On_P2P_To_Conf(own, QString(), room, P2PFailed); });
            report([room, state](ConfCallback &cb) { cb.On_Ending(QString(), room, state); });
            m_onP2pCalling = false;
            m_peerUserId.clear();
            m_roomCallId.clear();
            m_onInvitingConfId.clear();
        } else if (state == kCallBuilt) {
            // The invitation becomes the current room; the id has to be copied before
            // m_onInvitingConfId is cleared.
            m_confId = m_onInvitingConfId;
            m_onP2pInviting = false;
            m_onInvitingConfId.clear();
            m_onP2pCalling = false;
            m_peerUserId.clear();
            const QString room = m_confId;
            report([room](ConfCallback &cb) { cb.On_Entered(QString(), room); });
        }
        return 0;
    }
    if (state == kCallBuilt) {
        m_onP2pCalling = true;
        // An incoming call left its caller here. For an outgoing one nothing is recorded yet, so
        // the wrapper is asked.
        if (m_peerUserId.isEmpty() && m_sua)
            m_peerUserId = m_sua->peerUserName();
    } else if (ending) {
        m_onP2pCalling = false;
        m_peerUserId.clear();
    }
    passOn([state](PjsuaCallback &cb) { cb.onCallStateNotify(state); });
    return 0;
}

// Messages

int ZQConference::onMessageRecieved(const std::string &body)
{
    // Without the sender nothing proves the body came from the service.
    return onMessageRecievedFrom(std::string(), body);
}

int ZQConference::onMessageRecievedFrom(const std::string &fromUser, const std::string &body)
{
    if (body.empty())
        return 0;
    // Only the logged part is cut, at 4096 bytes; the command handler gets the whole body.
    confLog(QStringLiteral("msg recv %1")
            .arg(QString::fromUtf8(body.data(), qsizetype(qMin<std::size_t>(body.size(), 4096)))));
    handleCommandMessage(fromUser, body);
    return 0;
}

// Decodes a message and sends it one of three ways: an unreadable or oversized one is dropped, one
// that is not a conference command is passed on if the service sent it, and a conference command
// is matched against the current call or room before it is reported.
void ZQConference::handleCommandMessage(const std::string &fromUser, const std::string &body)
{
    confcodec::Command command;
    QString why;
    const QByteArray bytes = QByteArray::fromStdString(body);
    const confcodec::Decoded decoded = confcodec::decode(bytes, &command, &why);
    if (decoded == confcodec::Decoded::Malformed || decoded == confcodec::Decoded::Oversized) {
        confLog(QStringLiteral("command dropped: %1").arg(why));
        return;
    }
    const bool conference = decoded == confcodec::Decoded::Command
        && (command.command == QLatin1String(confcodec::kInviteUser)
            || command.command == QLatin1String(confcodec::kOnError)
            || command.command == QLatin1String(confcodec::kUserStatus));
    if (!conference) {
        // Push commands come from the service only; rooms and peers may not steer the app with them.
        const QString from = QString::fromStdString(fromUser);
        if (from.isEmpty() || from != DeploymentConfig::serviceSipUser()) {
            confLog(QStringLiteral("message from %1 dropped: not a conference command and not the service")
                    .arg(from.left(64)));
            return;
        }
        passOn([fromUser, body](PjsuaCallback &cb) { cb.onMessageRecievedFrom(fromUser, body); });
        return;
    }
    if (command.command == QLatin1String(confcodec::kInviteUser)) {
        if (!m_confId.isEmpty()) {
            confLog(QStringLiteral("switch request ignored during conference %1").arg(m_confId));
            return;
        }
        const QString peer = m_peerUserId;
        // An empty peer has to be tested by itself: with no two-party call, a request with an
        // empty userId would otherwise compare equal to it.
        if (peer.isEmpty() || command.userId != peer || !confcodec::isRoomId(command.sessionId)) {
            confLog(QStringLiteral("switch request from %1 for %2 dropped: not the call's peer or not a room")
                    .arg(command.userId.left(64), command.sessionId.left(64)));
            return;
        }
        // Flag and room id are set before the hang-up below, so the two-party call's ending state
        // meets the test in onCallStateNotify that skips it.
        m_onP2pInviting = true;
        m_onInvitingConfId = command.sessionId;
        m_lastRoomId = command.sessionId;
        m_onP2pInvitingSid = command.sessionId;
        m_onP2pInvitingCaller = command.userId;
        m_onP2pInvitingGid = command.groupId;
        m_invitingTimer.start(kInvitingWaitMs, [this] { onInvitingTimeout(); });
        m_sua->endCall();
        report([command](ConfCallback &cb) {
            cb.On_P2P_To_Conf(command.userId, command.groupId, command.sessionId, P2PRequestArrived);
        });
        return;
    }
    // Room reports only for the room being entered, in progress or inviting us, or the last one of
    // these: a room's refusal (603, 606) may arrive after the call it refused has ended.
    if (command.sessionId.isEmpty()
        || (command.sessionId != m_confId && command.sessionId != m_onInvitingConfId
            && command.sessionId != m_lastRoomId)) {
        confLog(QStringLiteral("%1 for %2 dropped: not our conference")
                .arg(command.command, command.sessionId.left(64)));
        return;
    }
    if (command.command == QLatin1String(confcodec::kOnError)) {
        // Text that is not a number gives code 0.
        const int code = command.error.toInt();
        const QString detail = QString::fromUtf8(command.detail);
        report([command, code, detail](ConfCallback &cb) {
            cb.On_Error(command.userId, command.groupId, command.sessionId, code, detail);
        });
        return;
    }
    // What is left here can only be a user status, as the other two conference commands have
    // returned above.
    const QMap<QString, UserStatus> members = confcodec::userStatuses(command);
    report([command, members](ConfCallback &cb) {
        cb.On_User_Status(command.userId, command.groupId, command.sessionId, members);
    });
}

// Other wrapper events

int ZQConference::onRegisterStateNotify(int code)
{
    // The account name may be known only once registration changes state, so it is read again
    // here.
    readUserId();
    confLog(QStringLiteral("reg state %1, %2").arg(code).arg(m_userId));
    passOn([code](PjsuaCallback &cb) { cb.onRegisterStateNotify(code); });
    return 0;
}

int ZQConference::onNetStateReportDuringCall(int level)
{
    confLog(QStringLiteral("net state %1").arg(level));
    m_prevNetState = level;
    passOn([level](PjsuaCallback &cb) { cb.onNetStateReportDuringCall(level); });
    return 0;
}

int ZQConference::onLog(int level, const std::string &text)
{
    passOn([level, text](PjsuaCallback &cb) { cb.onLog(level, text); });
    return 0;
}

// Commands

int ZQConference::roomCommand(const confcodec::Command &command, const char *what, const char *messageType)
{
    const QByteArray body = confcodec::encode(command);
    confLog(QStringLiteral("send %1 msg[%2]").arg(QLatin1String(what), QString::fromLatin1(body)));
    // Commands about a room are addressed to the room id itself. Success says only that the
    // command was handed over, since onMessageStatus drops the answers with this tag.
    sendCommand(body, m_confId, messageType, confcodec::kTagRoomCommand);
    return Success;
}

// Already true while a room is being entered, because enter() sets m_confId before the call is
// built.
bool ZQConference::inConference()
{
    readUserId();
    return m_sua && !m_confId.isEmpty() && !m_userId.isEmpty();
}

int ZQConference::Invite(const QStringList &userIds)
{
    if (userIds.isEmpty())
        return BadArgument;
    if (!inConference())
        return WrongState;
    return roomCommand(confcodec::inviteUsers(m_confId, m_userId, userIds), "invite", "Web");
}

int ZQConference::Kick(const QStringList &userIds)
{
    if (userIds.isEmpty())
        return BadArgument;
    if (!inConference())
        return WrongState;
    return roomCommand(confcodec::kickUsers(m_confId, m_userId, userIds), "kick", "None");
}

int ZQConference::GrabMic(int flag)
{
    confLog(QStringLiteral("GrabMic %1").arg(flag));
    return inConference() ? roomCommand(confcodec::changeMic(m_confId, m_userId, true), "mic", "None")
                          : WrongState;
}

int ZQConference::ReleaseMic()
{
    return inConference() ? roomCommand(confcodec::changeMic(m_confId, m_userId, false), "mic", "None")
                          : WrongState;
}

int ZQConference::endRoomCall()
{
    // While a two-party call turns into a room, the call in progress is that two-party call: the
    // room's own is not placed yet.
    const bool turning = m_onP2pCalling || m_onP2pEntering || m_onP2pInviting;
    // Takes the id and empties it in one step, so a later call cannot use it again. If a starter
    // leaves while waiting for the peer's answer, the id is empty and m_onP2pEntering is set, so
    // the current two-party call is ended instead.
    const std::string own = std::exchange(m_roomCallId, std::string());
    if (own.empty() && turning)
        return m_sua->endCall();
    return m_sua->endCall(own);
}

// Tells whether a request names a room that a newer invitation has replaced. If A's invitation
// ended and B rings now, a late Leave for A is stale and B keeps ringing. An empty name is never
// stale and means whatever is current.
bool ZQConference::isStaleRoom(const QString &room) const
{
    // Only a ringing invitation can be overtaken: a room being entered is the engine's until it ends.
    return !room.isEmpty() && m_confId.isEmpty() && !m_onInvitingConfId.isEmpty()
        && room != m_onInvitingConfId;
}

int ZQConference::Refuse(int code, const QString &room)
{
    if (isStaleRoom(room)) {
        confLog(QStringLiteral("Refuse of %1 ignored: %2 rings now").arg(room, m_onInvitingConfId));
        return WrongState;
    }
    readUserId();
    confLog(QStringLiteral("Refuse %1 %2")
            .arg(code)
            .arg(m_onInvitingConfId.isEmpty() ? m_confId : m_onInvitingConfId));
    int result = WrongState;
    if (m_sua && !m_userId.isEmpty() && (!m_confId.isEmpty() || !m_onInvitingConfId.isEmpty())) {
        m_enteringTimer.cancel();
        m_invitingTimer.cancel();
        // A switch is refused by a message to the peer, not by ending a room call. It carries the
        // room command tag, so its answer is swallowed.
        if (m_onP2pCalling) {
            const QString peer = m_onP2pInvitingCaller.isEmpty() ? m_peerUserId : m_onP2pInvitingCaller;
            const QByteArray body
                = confcodec::encode(confcodec::refuseSwitch(m_onInvitingConfId, peer, m_userId));
            sendCommand(body, peer, "None", confcodec::kTagRoomCommand);
            m_onP2pCalling = false;
            m_peerUserId.clear();
            result = Success;
        } else {
            result = endRoomCall();
        }
        m_confId.clear();
        m_meCategory = kCategoryInvited;
    }
    // Reset even when the result is WrongState, so no half-finished switch is left behind.
    m_onP2pEntering = false;
    m_onP2pInviting = false;
    m_onInvitingConfId.clear();
    return result;
}

int ZQConference::Leave(const QString &room)
{
    if (isStaleRoom(room)) {
        confLog(QStringLiteral("Leave of %1 ignored: %2 rings now").arg(room, m_onInvitingConfId));
        return WrongState;
    }
    confLog(QStringLiteral("Leave"));
    int result = WrongState;
    if (m_sua && !m_userId.isEmpty() && (!m_confId.isEmpty() || !m_onInvitingConfId.isEmpty())) {
        m_enteringTimer.cancel();
        m_invitingTimer.cancel();
        // Must run before the flags are cleared, because endRoomCall reads them to choose between
        // the two-party call and the room's own.
        result = endRoomCall();
        m_onP2pCalling = false;
        m_peerUserId.clear();
        // With both room ids empty after this method, a later ending state of the call goes to the
        // former receiver and gives no On_Ending.
        m_confId.clear();
        m_meCategory = kCategoryInvited;
    }
    m_onP2pEntering = false;
    m_onP2pInviting = false;
    m_onInvitingConfId.clear();
    m_onP2pUsers.clear();
    return result;
}
