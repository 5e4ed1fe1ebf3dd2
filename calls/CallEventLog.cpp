/*
 * Turns call and conference events into side effects: a log line, a posted notification, a stored
 * flag or a worker thread. No handler keeps anything between calls, so the events may arrive in
 * whatever order the stack reports them. Nothing here answers, refuses or ends a call; the one
 * handler that steers anything is the refused-token one, which starts a new web login. The single
 * instance implements both the two-party and the conference callback interface.
 */
#include "calls/CallEventLog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QThread>

#include "calls/CallControl.h"
#include "calls/PjSipObject.h"
#include "core/CommonHelpers.h"
#include "core/MyLog.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sip/CallState.h"

namespace {

void log(const QString &line)
{
    MyLog::sharedInstance()->printLogMsg(line);
}

// Push commands are small; anything larger is not one of ours.
constexpr qsizetype kMaxPushBody = 64 * 1024;

} // namespace

// Built on the first call and kept until the program ends; the language makes that first
// construction happen once even when two threads race for it.
CallEventLog *CallEventLog::sharedInstance()
{
    static CallEventLog instance;
    return &instance;
}

void CallEventLog::IncomingCallNotify(
    const QString &callerUserId, const QString &displayName, const QString &)
{
    // The third parameter, the incoming call's id, is left unnamed and so does not reach the log.
    log(QStringLiteral("Incoming call, from: = %1,displayName=%2 getNetFlagStatus():%3")
            .arg(callerUserId, displayName)
            .arg(currentNetworkFlag()));
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfGroupTalkHideAlertView"));
}

void CallEventLog::CallStateNotify(int state)
{
    log(QStringLiteral("onCallStateNotify callState:%1, %2 getNetFlagStatus():%3")
            .arg(state)
            .arg(QString::fromLatin1(call_state_name(state)))
            .arg(currentNetworkFlag()));
}

void CallEventLog::MessageRecieved(const QString &body)
{
    log(QStringLiteral("onMessageRecieved = %1 getNetFlagStatus():%2").arg(body).arg(currentNetworkFlag()));
    // The limit counts characters of the still encoded text: a body of exactly 65536 goes on, one
    // of 65537 is dropped before any decoding work.
    if (body.size() > kMaxPushBody)
        return;
    // Text that does not parse as a JSON object gives an empty object, whose "cmd" reads as an
    // empty string, so a malformed command falls through without an error branch of its own.
    const QJsonObject command = QJsonDocument::fromJson(base64_decode_string(body).toUtf8()).object();
    if (command.value(QStringLiteral("cmd")).toString() == QLatin1String("happy_birthday")) {
        auto *defaults = platform::UserDefaults::standard();
        // The flag is only raised here, so a repeated command leaves the same value.
        defaults->setValue(QStringLiteral("MsgReceivedShowBirAnima"), 1);
        defaults->synchronize();
    }
}

void CallEventLog::NetStateReportDuringCall(int level)
{
    // Unlike the other handlers this one writes no log line.
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("p2pCallSignalChangeNotification"), level);
}

void CallEventLog::MessageStatus(
    const QString &callId, const QString &to, const QString &body, int status, int scode)
{
    log(QStringLiteral("callid=%1  to= %2  body=%3 status= %4 scode=%5")
            .arg(callId, to, body)
            .arg(status)
            .arg(scode));
}

void CallEventLog::LoginSipTokenError()
{
    // The web login is synchronous; it must not hold the user-interface thread.
    QThread *thread = QThread::create([] { sipUserAuthorize(); });
    // The QThread object belongs to the thread that called this handler, so its deletion waits for
    // that thread's event loop. The connection is made before start() so that even a very short
    // run cannot finish unnoticed.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void CallEventLog::wifi2HighSpeedWhenCalling()
{
    log(QStringLiteral("wifi2HighSpeedWhenCalling"));
}

void CallEventLog::groupChatInviting(
    const QString &inviter, const QString &groupId, const QString &sessionId, const QString &callId)
{
    // One arg() call with all four texts fills the markers in a single pass, so a "%2" inside an
    // id stays as it is.
    log(QStringLiteral("group chat inviting: caller=%1 gid=%2 sid=%3 callid=%4")
            .arg(inviter, groupId, sessionId, callId));
}

void CallEventLog::groupP2PInvitedEnter(
    const QString &userId, const QString &groupId, const QString &sessionId, int status)
{
    log(QStringLiteral("group p2p to conference: user=%1 gid=%2 sid=%3 status=%4")
            .arg(userId, groupId, sessionId)
            .arg(status));
}

void CallEventLog::groupChatEnding(const QString &groupId, const QString &sessionId, int code)
{
    log(QStringLiteral("group chat ending: gid=%1 sid=%2 code=%3").arg(groupId, sessionId).arg(code));
}

void CallEventLog::groupChatUserStatus(const QString &userId, const QString &groupId,
    const QString &sessionId, const QMap<QString, UserStatus> &members)
{
    log(QStringLiteral("group chat user status: user=%1 gid=%2 sid=%3 %4")
            .arg(userId, groupId, sessionId, UserStatus::describe(members)));
}

void CallEventLog::groupChatEnter(const QString &groupId, const QString &sessionId)
{
    log(QStringLiteral("group chat entered: gid=%1 sid=%2").arg(groupId, sessionId));
}

void CallEventLog::groupChatErrorWithCaller(
    const QString &userId, const QString &groupId, const QString &sessionId, int code, const QString &detail)
{
    // The detail goes in last because arg() fills the lowest marker left in the string: no later
    // call can take a "%1" within it for a marker.
    log(QStringLiteral("group chat error: user=%1 gid=%2 sid=%3 code=%4 detail=%5")
            .arg(userId, groupId, sessionId)
            .arg(code)
            .arg(detail));
}
