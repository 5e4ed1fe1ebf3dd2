#pragma once

#include "calls/ConfCallback.h"
#include "calls/PjSipDelegate.h"

// The receiver of call events until the call-event hub and the call screens exist: it writes each
// event to the application log, posts the notifications other features observe, keeps the push
// command flag of the birthday overlay, and re-logs in to the web when the SIP server refuses the token.
// Conference events are only logged until the group-call screens take them.
class CallEventLog : public PjSipDelegate, public ConfCallbackDelegate
{
public:
    static CallEventLog *sharedInstance();

    void IncomingCallNotify(
        const QString &callerUserId, const QString &displayName, const QString &incomingCallID) override;
    void CallStateNotify(int state) override;
    void MessageRecieved(const QString &body) override;
    void NetStateReportDuringCall(int level) override;
    void MessageStatus(
        const QString &callId, const QString &to, const QString &body, int status, int scode) override;
    void LoginSipTokenError() override;
    void wifi2HighSpeedWhenCalling() override;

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

private:
    CallEventLog() = default;
};
