#pragma once

// The receiver of the conference engine's events (the session manager). Every method runs on the
// user-interface thread, queued after the engine's handler that caused it has finished.
#include <QMap>
#include <QString>

#include "sip/confcodec/UserStatus.h"

class ConfCallback
{
public:
    virtual ~ConfCallback() = default;

    // An invitation call to a room is ringing.
    virtual void On_Inviting(
        const QString &inviterUserId, const QString &groupId, const QString &sessionId, const QString &callId)
        = 0;
    virtual void On_Entered(const QString &groupId, const QString &sessionId) = 0;
    // Progress of a switch from a two-party call to a conference (ZQConference::P2PStatus).
    virtual void On_P2P_To_Conf(
        const QString &userId, const QString &groupId, const QString &sessionId, int status)
        = 0;
    // code: the call state that ended the room call, or 10 when the switch wait ran out.
    virtual void On_Ending(const QString &groupId, const QString &sessionId, int code) = 0;
    virtual void On_Error(const QString &userId, const QString &groupId, const QString &sessionId,
        int errorCode, const QString &detail)
        = 0;
    virtual void On_User_Status(const QString &userId, const QString &groupId, const QString &sessionId,
        const QMap<QString, UserStatus> &members)
        = 0;
};

// What the session manager hands on of the conference events; every method is optional.
class ConfCallbackDelegate
{
public:
    virtual ~ConfCallbackDelegate() = default;

    virtual void groupChatInviting(const QString &, const QString &, const QString &, const QString &) { }
    virtual void groupP2PInvitedEnter(const QString &, const QString &, const QString &, int) { }
    virtual void groupChatEnding(const QString &, const QString &, int) { }
    virtual void groupChatUserStatus(
        const QString &, const QString &, const QString &, const QMap<QString, UserStatus> &)
    {
    }
    virtual void groupChatEnter(const QString &, const QString &) { }
    virtual void groupChatErrorWithCaller(
        const QString &, const QString &, const QString &, int, const QString &)
    {
    }
};
