#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include "calls/CallLiveCheck.h"
#include "calls/CallingUIHooks.h"
#include "calls/CallingView.h"
#include "calls/MediaQuietWatch.h"
#include "platform/TimerSource.h"

// The one screen of a free two-party call, outgoing (direction 1) or incoming (direction 2). It covers
// the main window, owns the call view, starts or answers the SIP call, takes every call state from the
// call-event hub, ends an outgoing call nobody reached within the connection check, and, when it
// closes, posts the money-saved notice, schedules the follow-up prompts and writes the call's history
// row. At most one lives at a time, in its current-instance slot, and only while it is open: a closed
// screen leaves the slot at once, so a new call is never refused for it.
class CallingUIView : public QWidget, public CallingViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kOutgoing = 1;
    static constexpr int kIncoming = 2;
    // Delays of the screen's own timed work.
    static constexpr int kConnectionCheckMs = 20000;
    static constexpr int kReplaceDialPromptDelayMs = 7500;

    // Opens the screen for a call (peer user id, number, direction, Call-ID or empty). While a screen
    // is open the new call is not started: the open one closes instead.
    static void startP2pCall(
        const QString &peerUserId, const QString &number, int callDir, const QString &callId = QString());
    // The open call screen, or nullptr.
    static CallingUIView *sharedInstance();
    // Accepts or refuses the open incoming call while it rings (the answers given on the incoming-call
    // notice); nothing once it was answered.
    static void onAutoAccept();
    static void onAutoRefuse();

    ~CallingUIView() override;

    // Closes the screen without animation (after a kick-off).
    void hideCallingUIView();
    // Stores the call state and lets the call view show its text.
    void setOnCallStateBtnUI(int state);
    int getCallStatus() const { return m_callStatus; }
    void setIncomingCallState();
    // The peer answered (state 9): the talk counter starts.
    void peerAccept();
    // The call is over: the screen stops its timers and closes with a hang-up unless the call ended.
    void peerStop();
    void netFromWifiTo3G();
    // Ends the two-party call; into a group call when groupChat is true (no hang-up then).
    void endP2pCallActionWithGroupChat(bool groupChat);
    void setP2P2GroupChating(bool chating) { m_isP2P2GroupChating = chating; }
    bool isP2P2GroupChating() const { return m_isP2P2GroupChating; }
    QString peerUserId() const { return m_peerUserId; }
    QString callNumber() const { return m_callNumber; }
    QString callId() const { return m_callId; }
    int callDir() const { return m_callDir; }
    bool isClosed() const { return m_closed; }
    CallingView *callingView() const { return m_callingView; }

    void acceptAction();
    void refuseAction();
    // The operate strip's group-call button.
    void p2pGroupChatAction();
    void changeSignalStatus(int level);

    // CallingViewDelegate
    void callingViewEndAction(CallingView *view, QWidget *control) override;
    void callingViewRefuseAction(CallingView *view, QWidget *control) override;
    void callingViewAcceptAction(CallingView *view, QWidget *control) override;
    void callingViewTapHeadAction(CallingView *view, QWidget *control) override;

private:
    explicit CallingUIView(QWidget *host);
    void internalP2pCall(
        const QString &peerUserId, const QString &number, int callDir, const QString &callId);
    void initCallRec();
    void StartCallingUI();
    void checkCallingStatus();
    // Ends the talk once its media has been quiet for the shared limit (MediaQuietWatch).
    void watchMedia();
    // peerStop and the hub's failure alert for the current status.
    void performAlert();
    void onP2pCallCloseWithGroupChat(bool groupChat);
    // Hides the screen and leaves the slot; the object goes once its delayed prompt has run.
    void closeScreen(bool animated);
    void showInComingAndOutGoingDialog();
    void enterGroupChat();
    void writeCallRecord();
    // The talk counter's seconds less the quiet that ended the call, if it did.
    int talkSeconds() const;
    bool ownsCurrentSipCall() const;
    // At a registration: asks the service whether it still routes this call (see CallLiveCheck).
    void checkCallAfterRegistration();
    // The service forgot the call (it restarted, or dropped the connection): ended here as the other
    // side's hang-up would end it, the stack's own call hung up too.
    void callLostWithService();

    QPointer<CallingView> m_callingView;
    QString m_callNumber;
    QString m_peerUserId;
    int m_callDir = kOutgoing;
    int m_callStatus = 0;
    QString m_callId;
    CallRecord m_callRec;
    bool m_modalShowed = false;
    bool m_p2p2GroupChatEndCall = false;
    bool m_isP2P2GroupChating = false;
    bool m_closed = false;
    // The quiet that ended the talk, whole seconds; 0 when it ended otherwise.
    int m_quietSeconds = 0;
    platform::CancellableTimer m_checkCallingStatus;
    platform::CancellableTimer m_replaceDialPrompt;
    MediaQuietWatch m_mediaWatch;
    // The SIP Call-ID of the call: the incoming call's own, or the outgoing call's once the service
    // has routed it (the callee rings).
    QString m_sipCallId;
    CallLiveCheck m_liveCheck;
};
