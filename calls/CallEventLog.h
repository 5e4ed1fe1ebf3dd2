#pragma once

#include "calls/PjSipDelegate.h"

// The receiver of call events until the call-event hub and the call screens exist: it writes each
// event to the application log, posts the notifications other features observe, keeps the push
// command flag of the birthday overlay, and re-logs in to the web when the SIP server refuses the token.
class CallEventLog : public PjSipDelegate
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

private:
    CallEventLog() = default;
};
