#include "calls/CallControl.h"

#include <QStringList>
#include <QVariantMap>

#include <functional>

#include "calls/PjSipObject.h"
#include "calls/conference/ZQConference.h"
#include "core/WebApi.h"
#include "platform/Dispatch.h"
#include "sip/CPjsua.h"

namespace {

// The engine's state belongs to the user-interface thread, where its wrapper events arrive.
int withEngine(const std::function<int(ZQConference &)> &operation)
{
    int result = ZQConference::WrongState;
    platform::dispatch_main_sync([&] {
        if (PjSipObject *manager = PjSipObject::existingInstance())
            result = operation(*manager->getZQObject());
    });
    return result;
}

} // namespace

bool sipInit(PjSipDelegate *receiver)
{
    return PjSipObject::sharedInstance()->pjSipInitWithDelegate(receiver);
}

int sipUninit()
{
    return PjSipObject::sharedInstance()->pjSipUninit();
}

void sipLogin(const QString &userKey)
{
    PjSipObject::sharedInstance()->loginSipWithUserKey(userKey);
}

void sipEnterBackground()
{
    PjSipObject::sharedInstance()->enterBackground();
}

void sipEnterForeground()
{
    PjSipObject::sharedInstance()->enterForeground();
}

void sipBecomeActive()
{
    PjSipObject::sharedInstance()->becomeActive();
}

int sipLogout()
{
    CPjsua *sua = CPjsua::existingInstance();
    return sua ? sua->userLogout() : SUA_NO_ACCOUNT;
}

int sipUserDelQuietly()
{
    CPjsua *sua = CPjsua::existingInstance();
    return sua ? sua->userDelQuietly() : SUA_NO_ACCOUNT;
}

int sipMakeCall(const QString &peerUserId)
{
    CPjsua *sua = CPjsua::existingInstance();
    return sua ? sua->makeCall(peerUserId.toUtf8().constData()) : SUA_ACCOUNT_NOT_REGISTERED;
}

// The call screen answers on a worker and the conference functions run there too; the ring belongs
// to the GUI thread, so every way out of a ringing call stops it through the GUI thread's queue.
int sipAnswerCall()
{
    PjSipObject::stopRingingAsync();
    CPjsua *sua = CPjsua::existingInstance();
    return sua ? sua->answerCall(200) : SUA_NO_CALL;
}

int sipRefuseCall()
{
    PjSipObject::stopRingingAsync();
    CPjsua *sua = CPjsua::existingInstance();
    return sua ? sua->answerCall(486) : SUA_NO_CALL;
}

int sipHangupCall()
{
    PjSipObject::stopRingingAsync();
    CPjsua *sua = CPjsua::existingInstance();
    return sua ? sua->endCall() : SUA_HANGUP_FAILED;
}

int sipHangupCall(const QString &sipCallId)
{
    PjSipObject::stopRingingAsync();
    CPjsua *sua = CPjsua::existingInstance();
    return sua ? sua->endCall(sipCallId.toStdString()) : SUA_HANGUP_FAILED;
}

QString sipCurrentCallId()
{
    CPjsua *sua = CPjsua::existingInstance();
    return sua ? QString::fromStdString(sua->currentCallId()) : QString();
}

void sipSetSpeakerOn(bool on)
{
    if (CPjsua *sua = CPjsua::existingInstance())
        sua->setSpeakerOn(on);
}

void sipSetMicMute(bool mute)
{
    if (CPjsua *sua = CPjsua::existingInstance())
        sua->setMicMute(mute);
}

void sipSetHighSpeedDataAllowCall(bool allowed)
{
    PjSipObject::sharedInstance()->setHighSpeedDataNetworkAllowCall(allowed);
}

void sipPlayCallNoticeSound(const QString &name)
{
    // Through the wrapper, whose name filter keeps the looping ringback out of reach.
    if (CPjsua *sua = CPjsua::existingInstance())
        sua->playCallNoticeSound(name.toUtf8().constData());
}

void sipLoadMediaInBackground()
{
    CPjsua::loadMediaLibraries();
}

long long sipMediaRxIdleMs()
{
    CPjsua *sua = CPjsua::existingInstance();
    return sua ? sua->mediaRxIdleMs() : -1;
}

int confP2PEnter(const QString &groupId, const QString &sessionId, const QStringList &userIds)
{
    return withEngine([&](ZQConference &zq) { return zq.P2PEnter2(groupId, sessionId, userIds); });
}

int confEnter(const QString &groupId, const QString &sessionId, const QStringList &userIds)
{
    return withEngine([&](ZQConference &zq) { return zq.Enter2(groupId, sessionId, userIds); });
}

int confInvitedEnter(const QString &groupId, const QString &sessionId)
{
    // The conference functions run on workers; the ring belongs to the GUI thread.
    PjSipObject::stopRingingAsync();
    return withEngine([&](ZQConference &zq) { return zq.InvitedEnter(groupId, sessionId); });
}

int confRefuse(int code, const QString &sessionId)
{
    // The conference functions run on workers; the ring belongs to the GUI thread.
    PjSipObject::stopRingingAsync();
    return withEngine([&](ZQConference &zq) { return zq.Refuse(code, sessionId); });
}

int confInvite(const QStringList &userIds)
{
    return withEngine([&](ZQConference &zq) { return zq.Invite(userIds); });
}

int confKick(const QStringList &userIds)
{
    return withEngine([&](ZQConference &zq) { return zq.Kick(userIds); });
}

int confGrabMic(int flag)
{
    return withEngine([&](ZQConference &zq) { return zq.GrabMic(flag); });
}

int confReleaseMic()
{
    return withEngine([&](ZQConference &zq) { return zq.ReleaseMic(); });
}

int confLeave(const QString &sessionId)
{
    // The conference functions run on workers; the ring belongs to the GUI thread.
    PjSipObject::stopRingingAsync();
    return withEngine([&](ZQConference &zq) { return zq.Leave(sessionId); });
}

void sipUserAuthorize()
{
    QVariantMap reply { { QStringLiteral("Event"), QStringLiteral("LoginAction") } };
    webLogin(&reply);
    // A missing "errno" (transport failure) counts as "not 403": the SIP login is tried again.
    if (reply.value(QStringLiteral("errno")).toInt() == 403)
        return;
    sipLogin();
}
