#pragma once

#include <QString>

// The receiver of the session manager's call events (the call-event hub). Every method is called on
// the user-interface thread.
class PjSipDelegate
{
public:
    virtual ~PjSipDelegate() = default;

    virtual void IncomingCallNotify(
        const QString &callerUserId, const QString &displayName, const QString &incomingCallID)
        = 0;
    virtual void CallStateNotify(int state) = 0;
    virtual void MessageRecieved(const QString &body) = 0;
    virtual void NetStateReportDuringCall(int level) = 0;
    virtual void MessageStatus(
        const QString &callId, const QString &to, const QString &body, int status, int scode)
        = 0;
    // The SIP server refused the login token (401).
    virtual void LoginSipTokenError() = 0;
    // During a call the network moved from Wi-Fi to cellular with free calls allowed.
    virtual void wifi2HighSpeedWhenCalling() = 0;
};
