#pragma once

// The call-control functions: the one way the rest of the app starts and steers two-party calls.
// Each forwards to the shared session manager or the SIP wrapper; results are sua_result codes.
#include <QString>

class PjSipDelegate;

bool sipInit(PjSipDelegate *receiver);
int sipUninit();
// The argument is not used: the stored account logs in.
void sipLogin(const QString &userKey = QString());
void sipEnterBackground();
void sipEnterForeground();
void sipBecomeActive();
int sipLogout();
// Drops the SIP account without un-registering (the server already let it go: signed in elsewhere).
int sipUserDelQuietly();
int sipMakeCall(const QString &peerUserId);
// Any thread (the call screen answers on a worker): each stops the ring of an incoming call when the
// GUI thread next runs its queue.
int sipAnswerCall();
int sipRefuseCall();
int sipHangupCall();
// Ends only the call with this SIP Call-ID; a call that took its place goes on.
int sipHangupCall(const QString &sipCallId);
// The SIP Call-ID of the call in progress; "" without one.
QString sipCurrentCallId();
void sipSetSpeakerOn(bool on);
void sipSetMicMute(bool mute);
void sipSetHighSpeedDataAllowCall(bool allowed);
void sipPlayCallNoticeSound(const QString &name);
// Starts loading the media libraries on the media endpoint's worker, for a call about to be placed: its
// notices may sound from the GUI thread before any stream has loaded them.
void sipLoadMediaInBackground();
// Milliseconds since the call in progress last received RTP or RTCP; -1 when no stream runs.
long long sipMediaRxIdleMs();

// The conference functions steer the session manager's conference engine; results are its codes
// (0, 32770 bad argument, 32772 wrong state, 32773 already in a conference, 32774 not registered) or
// the wrapper's own result for the call it was asked to make, answer or end.
int confP2PEnter(const QString &groupId, const QString &sessionId, const QStringList &userIds);
int confEnter(const QString &groupId, const QString &sessionId, const QStringList &userIds);
int confInvitedEnter(const QString &groupId, const QString &sessionId);
// sessionId: the room the caller's screen is for; a room a newer invitation replaced is neither
// refused nor left (empty: whatever the engine holds).
int confRefuse(int code, const QString &sessionId = QString());
int confInvite(const QStringList &userIds);
int confKick(const QStringList &userIds);
// flag is only logged.
int confGrabMic(int flag);
int confReleaseMic();
int confLeave(const QString &sessionId = QString());

// The web re-login after the SIP server refused the token: signs in to the web again and, unless
// the web answered 403, logs in to SIP with the fresh token. Blocking; run it off the UI thread.
void sipUserAuthorize();
