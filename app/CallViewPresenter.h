#pragma once

#include <QPointer>
#include <QString>

#include "calls/CallingView.h"
#include "calls/PjSipDelegate.h"
#include "platform/TimerSource.h"

// The receiver of call events until the call-event hub and its call screen exist: everything goes on
// to the event log, and a two-party call shows the call view over the main window (incoming with
// refuse and accept; talking with the timer; stopped, then gone). The hub's call screen takes over
// the view, the replace-the-dialler prompt and the operate strip's screen hooks (CallScreenHooks).
class CallViewPresenter : public PjSipDelegate, public CallingViewDelegate
{
public:
    // How long a stopped call's view stays with its last text.
    static constexpr int kCloseAfterStopMs = 1500;

    static CallViewPresenter *sharedInstance();

    CallingView *liveView() const { return m_view; }
    // The number the view shows for a caller: the roster friend's phone number, else the name the
    // caller sent, else the caller's user id.
    static QString callerNumber(const QString &callerUserId, const QString &displayName);

    // PjSipDelegate
    void IncomingCallNotify(
        const QString &callerUserId, const QString &displayName, const QString &incomingCallID) override;
    void CallStateNotify(int state) override;
    void MessageRecieved(const QString &body) override;
    void NetStateReportDuringCall(int level) override;
    void MessageStatus(
        const QString &callId, const QString &to, const QString &body, int status, int scode) override;
    void LoginSipTokenError() override;
    void wifi2HighSpeedWhenCalling() override;

    // CallingViewDelegate
    void callingViewEndAction(CallingView *view, QWidget *control) override;
    void callingViewRefuseAction(CallingView *view, QWidget *control) override;
    void callingViewAcceptAction(CallingView *view, QWidget *control) override;
    void callingViewTapHeadAction(CallingView *view, QWidget *control) override;

    void resetForTesting();

private:
    CallViewPresenter() = default;
    void stopAndClose(int state);
    void closeView();

    QPointer<CallingView> m_view;
    bool m_stopped = false;
    platform::CancellableTimer m_close;
};
