#include "calls/CallControl.h"

#include <QStringList>
#include <QVariantMap>

#include "calls/PjSipObject.h"
#include "core/WebApi.h"
#include "sip/CPjsua.h"

namespace {

constexpr int kNoConferenceEngine = -1;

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
    CPjsua *sua = CPjsua::shareInstance();
    return sua ? sua->userLogout() : SUA_NO_ACCOUNT;
}

int sipMakeCall(const QString &peerUserId)
{
    CPjsua *sua = CPjsua::shareInstance();
    return sua ? sua->makeCall(peerUserId.toUtf8().constData()) : SUA_ACCOUNT_NOT_REGISTERED;
}

int sipAnswerCall()
{
    PjSipObject::stopRinging();
    CPjsua *sua = CPjsua::shareInstance();
    return sua ? sua->answerCall(200) : SUA_NO_CALL;
}

int sipRefuseCall()
{
    PjSipObject::stopRinging();
    CPjsua *sua = CPjsua::shareInstance();
    return sua ? sua->answerCall(486) : SUA_NO_CALL;
}

int sipHangupCall()
{
    PjSipObject::stopRinging();
    CPjsua *sua = CPjsua::shareInstance();
    return sua ? sua->endCall() : SUA_HANGUP_FAILED;
}

void sipSetSpeakerOn(bool on)
{
    if (CPjsua *sua = CPjsua::shareInstance())
        sua->setSpeakerOn(on);
}

void sipSetMicMute(bool mute)
{
    if (CPjsua *sua = CPjsua::shareInstance())
        sua->setMicMute(mute);
}

void sipSetHighSpeedDataAllowCall(bool allowed)
{
    PjSipObject::sharedInstance()->setHighSpeedDataNetworkAllowCall(allowed);
}

void sipPlayCallNoticeSound(const QString &name)
{
    // Through the wrapper, whose name filter keeps the looping ringback out of reach.
    if (CPjsua *sua = CPjsua::shareInstance())
        sua->playCallNoticeSound(name.toUtf8().constData());
}

int confP2PEnter(const QString &, const QString &, const QStringList &)
{
    return kNoConferenceEngine;
}

int confEnter(const QString &, const QString &, const QStringList &)
{
    return kNoConferenceEngine;
}

int confInvitedEnter(const QString &, const QString &)
{
    PjSipObject::stopRinging();
    return kNoConferenceEngine;
}

int confRefuse(int)
{
    PjSipObject::stopRinging();
    return kNoConferenceEngine;
}

int confInvite(const QStringList &)
{
    return kNoConferenceEngine;
}

int confKick(const QStringList &)
{
    return kNoConferenceEngine;
}

int confLeave()
{
    PjSipObject::stopRinging();
    return kNoConferenceEngine;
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
