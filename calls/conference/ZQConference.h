#pragma once

// The conference engine: sits between the SIP wrapper and the session manager, keeps the conference
// events for itself and passes every other event on. It places, answers and ends room calls,
// answers other calls 486 while a conference is active or a switch is pending, and turns a running
// two-party call into a conference together with the peer's engine.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "calls/conference/ConfCallback.h"
#include "platform/TimerSource.h"
#include "sip/PjsuaCallback.h"

class CPjsua;
namespace confcodec {
struct Command;
}

// What the engine needs of the SIP wrapper; CPjsua through confSuaPort(), a scripted one in tests.
class ConfSuaPort
{
public:
    virtual ~ConfSuaPort() = default;
    virtual PjsuaCallback *callbackDelegate() const = 0;
    virtual void setDelegate(PjsuaCallback *delegate) = 0;
    virtual QString userName() = 0;
    virtual QString peerUserName() = 0;
    virtual bool isUserRegistered() = 0;
    virtual int makeCall2(const QString &to, const QByteArray &headers) = 0;
    virtual int answerCall(int status) = 0;
    virtual int endCall() = 0;
    // The same for one call only (by its SIP Call-ID); an error when another call is in progress.
    virtual int answerCall(int status, const std::string &callId) = 0;
    virtual int endCall(const std::string &callId) = 0;
    // The SIP Call-ID of the call in progress, "" without one.
    virtual std::string currentCallId() = 0;
    virtual int sendMessageEx(const QByteArray &body, const QString &to, const QByteArray &headers) = 0;
};
std::unique_ptr<ConfSuaPort> confSuaPort(CPjsua *sua);

class ZQConference : public PjsuaCallback
{
public:
    enum Result : int {
        Success = 0,
        BadArgument = 32770,
        WrongState = 32772,
        AlreadyInConference = 32773,
        NotRegistered = 32774,
    };
    enum P2PStatus : int {
        P2PRequestSent = 1,
        P2PAccepted = 2,
        P2PRefused = -1,
        P2PRequestArrived = 3,
        P2PRoomCallArrived = 0,
        P2PFailed = -2,
    };
    static constexpr int kCategoryStarter = 255;
    static constexpr int kCategoryInvited = 4;
    static constexpr std::int64_t kEnteringDelayMs = 500;
    static constexpr std::int64_t kInvitingWaitMs = 15000;
    static constexpr int kSwitchWaitEndCode = 10;

    ZQConference();
    ~ZQConference() override;

    int AttachSuaObj(std::unique_ptr<ConfSuaPort> sua, ConfCallback *confCb);
    void DetachSuaObj();

    int Enter2(const QString &groupId, const QString &sessionId, const QStringList &userIds);
    int P2PEnter2(const QString &groupId, const QString &sessionId, const QStringList &userIds);
    int InvitedEnter(const QString &groupId, const QString &sessionId);
    // room: the room the caller means; a room other than the one being entered or ringing is not
    // this engine's any more (a newer invitation took its place), and nothing is refused or left.
    int Refuse(int code, const QString &room = QString());
    int Invite(const QStringList &userIds);
    int Kick(const QStringList &userIds);
    int GrabMic(int flag);
    int ReleaseMic();
    int Leave(const QString &room = QString());

    // PjsuaCallback
    int onIncomingCallNotify(const std::string &callerUserId, const std::string &callerDisplayName,
        const std::string &sipCallId) override;
    int onCallStateNotify(int state) override;
    int onRegisterStateNotify(int code) override;
    int onMessageRecieved(const std::string &body) override;
    int onMessageRecievedFrom(const std::string &fromUser, const std::string &body) override;
    int onMessageStatus(const std::string &callId, const std::string &uri, const std::string &body,
        int status, int tag) override;
    int onNetStateReportDuringCall(int level) override;
    int onLog(int level, const std::string &text) override;

    // State, for the call-control layer and tests.
    QString confId() const { return m_confId; }
    QString onInvitingConfId() const { return m_onInvitingConfId; }
    QString peerUserId() const { return m_peerUserId; }
    QString userId() const { return m_userId; }
    int meCategory() const { return m_meCategory; }
    bool onP2pCalling() const { return m_onP2pCalling; }
    bool onP2pEntering() const { return m_onP2pEntering; }
    // The two-party call is being ended and the room will be called when the wait is over.
    bool isWaitingToEnterRoom() const { return m_enteringTimer.isActive(); }
    bool onP2pInviting() const { return m_onP2pInviting; }
    QStringList onP2pUsers() const { return m_onP2pUsers; }
    int prevNetState() const { return m_prevNetState; }
    bool isAttached() const { return m_sua != nullptr; }

private:
    int enter(const QString &groupId, const QString &sessionId, int category, const QStringList &userIds);
    void readUserId();
    QString currentPeer();
    void handleCommandMessage(const std::string &fromUser, const std::string &body);
    void onEnteringTimeout();
    void onInvitingTimeout();
    void sendCommand(const QByteArray &body, const QString &to, const char *messageType, int tag);
    // Reads the own id; true with a wrapper, a conference and an own id.
    bool inConference();
    int roomCommand(const confcodec::Command &command, const char *what, const char *messageType);
    // Runs fn on the main queue after the current handler, unless the engine is gone by then.
    void queue(std::function<void(ZQConference &)> fn);
    void report(std::function<void(ConfCallback &)> fn);
    void passOn(std::function<void(PjsuaCallback &)> fn);

    std::unique_ptr<ConfSuaPort> m_sua; // func_obj
    PjsuaCallback *m_oldPjsuaCb = nullptr;
    bool m_onP2pCalling = false;
    QString m_userId;
    QString m_peerUserId;
    ConfCallback *m_confCb = nullptr;
    QString m_confId;
    int m_meCategory = kCategoryInvited;
    QStringList m_onP2pUsers;
    bool m_onP2pEntering = false;
    bool m_onP2pInviting = false;
    QString m_onInvitingConfId;
    QString m_onP2pInvitingCaller;
    QString m_onP2pInvitingGid;
    QString m_onP2pInvitingSid;
    int m_prevNetState = 0;
    // The room most recently entered or inviting; its reports are still taken after it ended.
    QString m_lastRoomId;
    // The room's own call: only it is answered or ended for the room, never a call that came after.
    std::string m_roomCallId;
    // A room other than the engine's current one (see Refuse, Leave).
    bool isStaleRoom(const QString &room) const;
    // Ends the room's own call and forgets it.
    int endRoomCall();
    platform::CancellableTimer m_enteringTimer;
    platform::CancellableTimer m_invitingTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
