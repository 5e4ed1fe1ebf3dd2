/*
 * Passes every call event to the event log and shows a two-party call in one view over the main
 * window. An incoming call creates the view and later states update it. An ending state, or the
 * user's end or refuse action, leads to stopAndClose, which leaves the view up for a moment before
 * closeView removes it. m_stopped marks that interval: state changes are then only logged, while a
 * new incoming call may replace the view at once.
 */
#include "app/CallViewPresenter.h"

#include "calls/CallControl.h"
#include "calls/CallEventLog.h"
#include "calls/CallPeerLookups.h"
#include "calls/LocalNotification.h"
#include "sip/CallState.h"
#include "ui/MainScreen.h"

CallViewPresenter *CallViewPresenter::sharedInstance()
{
    static CallViewPresenter presenter;
    return &presenter;
}

// A friend whose profile has no phone number falls through to the name sent, and an empty name to
// the user id.
QString CallViewPresenter::callerNumber(const QString &callerUserId, const QString &displayName)
{
    if (const FriendInfoPtr rosterFriend = CallPeerLookups::friendByVoxLinId(callerUserId)) {
        const UserBaseInfoPtr profile = rosterFriend->userBaseInfo();
        if (profile && !profile->phoneNum().isEmpty())
            return profile->phoneNum();
    }
    return displayName.isEmpty() ? callerUserId : displayName;
}

void CallViewPresenter::IncomingCallNotify(
    const QString &callerUserId, const QString &displayName, const QString &incomingCallID)
{
    CallEventLog::sharedInstance()->IncomingCallNotify(callerUserId, displayName, incomingCallID);
    if (m_view && !m_stopped)
        return; // one call at a time; the engine answers a second caller busy
    // A stopped view may still be waiting out its 1500 ms; closing it here also cancels that
    // timer, which would otherwise remove the new view.
    closeView();
    QWidget *host = MainScreen::keyWindow();
    if (!host)
        return;
    m_stopped = false;
    m_view = new CallingView(host, host->size());
    m_view->delegate = this;
    m_view->initModeUIWithCallDir(2);
    m_view->contactSetWithCallNumber(callerNumber(callerUserId, displayName));
    m_view->setIncomingCallStatusTips();
    m_view->show();
    m_view->raise();
}

void CallViewPresenter::CallStateNotify(int state)
{
    CallEventLog::sharedInstance()->CallStateNotify(state);
    // After a local hang-up the view is already stopped, so a later end report cannot change its
    // text or restart the closing delay.
    if (!m_view || m_stopped)
        return;
    switch (state) {
    case CALL_STATE_BUILT:
        m_view->setCallStatusTipsByCallStatus(state);
        m_view->showCallingUI();
        m_view->peerAccept();
        break;
    case CALL_STATE_RINGING:
    case CALL_STATE_START:
        m_view->setCallStatusTipsByCallStatus(state);
        break;
    case CALL_STATE_SERVER_BUSY:
    case CALL_STATE_CALLEE_OFF_LINE:
    case CALL_STATE_CALLEE_CANNOT_CONNECT:
    case CALL_STATE_CALLEE_BUSY:
    case CALL_STATE_CALLEE_REFUSED:
    case CALL_STATE_CALLEE_NO_RESPONSE:
    case CALL_STATE_END:
    case CALL_STATE_FAILED_WITH_OTHER_ERR:
    case CALL_STATE_REFUSED_BY_CLIENT_CONF:
        stopAndClose(state);
        break;
    default:
        break;
    }
}

// With CALL_STATE_END, a talk of 35 seconds leaves the text alone, while 0 seconds sets the end
// text; any other state sets its text whatever the time.
void CallViewPresenter::stopAndClose(int state)
{
    if (!m_view)
        return;
    // A talk that ended keeps its time on the screen; a call that never started says why.
    if (m_view->getP2PCallSeconds() == 0 || state != CALL_STATE_END)
        m_view->setCallStatusTipsByCallStatus(state);
    m_view->peerStop();
    // The background notice of this call goes with it (the call-event hub's part, later).
    LocalNotification::sharedInstance()->stopIncomingCall();
    m_stopped = true;
    m_close.start(kCloseAfterStopMs, [this] { closeView(); });
}

void CallViewPresenter::closeView()
{
    m_close.cancel();
    if (m_view) {
        m_view->hide();
        m_view->deleteLater();
    }
    // deleteLater leaves the object alive until the event loop runs, so the pointer is cleared by
    // hand and liveView stops returning it at once.
    m_view = nullptr;
    m_stopped = false;
}

void CallViewPresenter::MessageRecieved(const QString &body)
{
    CallEventLog::sharedInstance()->MessageRecieved(body);
}

void CallViewPresenter::NetStateReportDuringCall(int level)
{
    CallEventLog::sharedInstance()->NetStateReportDuringCall(level);
    if (m_view)
        m_view->changeSignalStatusWithLevel(level);
}

void CallViewPresenter::MessageStatus(
    const QString &callId, const QString &to, const QString &body, int status, int scode)
{
    CallEventLog::sharedInstance()->MessageStatus(callId, to, body, status, scode);
}

void CallViewPresenter::LoginSipTokenError()
{
    CallEventLog::sharedInstance()->LoginSipTokenError();
}

void CallViewPresenter::wifi2HighSpeedWhenCalling()
{
    CallEventLog::sharedInstance()->wifi2HighSpeedWhenCalling();
}

// Stops the view straight away instead of waiting for the engine to report the end.
void CallViewPresenter::callingViewEndAction(CallingView *, QWidget *)
{
    sipHangupCall();
    stopAndClose(CALL_STATE_END);
}

void CallViewPresenter::callingViewRefuseAction(CallingView *, QWidget *)
{
    sipRefuseCall();
    stopAndClose(CALL_STATE_END);
}

void CallViewPresenter::callingViewAcceptAction(CallingView *view, QWidget *)
{
    sipAnswerCall();
    LocalNotification::sharedInstance()->stopIncomingCall();
    // The talk timer starts when the engine reports the call built.
    view->showCallingUI();
}

void CallViewPresenter::callingViewTapHeadAction(CallingView *, QWidget *) { }

// Skips the closing delay.
void CallViewPresenter::resetForTesting()
{
    closeView();
}
