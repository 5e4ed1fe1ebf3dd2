#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>

#include "calls/conference/ConfCallback.h"
#include "calls/LoginSipObject.h"
#include "calls/PjSipDelegate.h"
#include "platform/Dispatch.h"
#include "platform/TimerSource.h"
#include "sip/PjsuaCallback.h"
#include "platform/Hooks.h"

class CPjsua;
class ZQConference;

// The process-wide SIP session manager: starts the SIP wrapper, logs the signed-in account in to a
// server of the server list and walks down the list with a back-off when a registration fails,
// follows the network type and the free-calls-over-cellular setting of the current user, hooks the
// application's background, foreground and active transitions, and hands every call event to its
// delegate on the user-interface thread.
class PjSipObject : public PjsuaCallback, public ConfCallback
{
public:
    // What rings, vibrates and notifies for an incoming call; the sound and notification features
    // install them. Empty ones are skipped.
    struct AlertHooks : HookTable<PjSipObject::AlertHooks>
    {
        // The app calls every member on the GUI thread.
        Hook<void()> stopRinging { this, "stopRinging" }; // also ends the vibration
        Hook<void(bool withSound)> startVibrateAndPlaySound { this, "startVibrateAndPlaySound" };
        Hook<void(const QString &callerUserId, const QString &displayName)> startIncomingCall { this, "startIncomingCall" };
        // Unset, the Qt application state decides (tests set it to play the app in front or behind).
        Hook<bool()> isApplicationActive { this, "isApplicationActive", HookMember::OnPurpose };
        // The local notification of a group invitation while the application is not active.
        Hook<void(const QString &inviterUserId, const QString &groupId)> startGroupChatIncomingCall { this, "startGroupChatIncomingCall" };
    };

    // The group-call screens, which group talk fills; empty ones are skipped.
    struct ConfHooks : HookTable<PjSipObject::ConfHooks>
    {
        // The app calls every member on the GUI thread.
        // A line for the group-call log screen.
        Hook<void(const QString &text)> setLogText { this, "setLogText" };
    };

    static constexpr const char *kSip3GStatusKey = "__SIP3GStATUS";
    // Posted on the GUI thread for every registration the server took (the first, each refresh, and
    // the one after a lost connection or a restart of the server): whoever keeps state the server may
    // have lost meanwhile looks at it again.
    static constexpr const char *kRegisteredNotification = "nfSipRegistered";
    static constexpr std::int64_t kKeepAliveIntervalMs = 600 * 1000;
    // What the platform grants a background task before it ends it.
    static constexpr std::int64_t kBackgroundTaskExpiryMs = 180 * 1000;
    static constexpr int kInvalidBackgroundTask = -1;

    static PjSipObject *sharedInstance();
    // The instance if it exists; never creates one.
    static PjSipObject *existingInstance();
    // Stops the ringing and the vibration of an incoming call. GUI thread.
    static void stopRinging();
    // Any thread: stopRinging on the GUI thread, when it next runs its queue.
    static void stopRingingAsync();
    // A group-talk invitation arrived: the notice when the app is not in front.
    static void alertGroupInvitation(const QString &inviterUserId, const QString &groupId);

    bool pjSipInitWithDelegate(PjSipDelegate *delegate);
    // Logs out and releases the wrapper, the session manager itself and the server list.
    int pjSipUninit();
    void loginSipWithUserKey(const QString &userKey);
    void setHighSpeedDataNetworkAllowCall(bool allowed);
    static QString getNetDesByFlag(int flag);

    void enterBackground();
    void enterForeground();
    void becomeActive();
    void sipKeepAliveTimeout();

    PjSipDelegate *delegate() const { return m_delegate; }
    void setDelegate(PjSipDelegate *delegate) { m_delegate = delegate; }
    LoginSipObject loginSipObject() const;
    QString currentUserKey() const;
    int lastFlagStatus() const { return m_lastFlagStatus; }
    // GUI thread: how many successful registrations the manager has taken in. The wrapper marks itself
    // registered before its report reaches the GUI thread, two turns later.
    int registrationsTakenIn() const { return m_registrationsTakenIn; }
    int loginDelayIndex() const { return m_loginDelayIndex; }
    bool hasPendingDelayedLogin() const { return m_delayedLogin.isActive(); }
    int backgroundTask() const { return m_backgroundTask; }

    // PjsuaCallback
    int onIncomingCallNotify(const std::string &callerUserId, const std::string &callerDisplayName,
        const std::string &sipCallId) override;
    int onCallStateNotify(int state) override;
    int onRegisterStateNotify(int code) override;
    int onMessageRecieved(const std::string &body) override;
    int onMessageStatus(const std::string &callId, const std::string &uri, const std::string &body,
        int status, int tag) override;
    int onNetStateReportDuringCall(int level) override;
    int onLog(int level, const std::string &text) override;

    // ConfCallback
    void On_Inviting(const QString &inviterUserId, const QString &groupId, const QString &sessionId,
        const QString &callId) override;
    void On_Entered(const QString &groupId, const QString &sessionId) override;
    void On_P2P_To_Conf(
        const QString &userId, const QString &groupId, const QString &sessionId, int status) override;
    void On_Ending(const QString &groupId, const QString &sessionId, int code) override;
    void On_Error(const QString &userId, const QString &groupId, const QString &sessionId, int errorCode,
        const QString &detail) override;
    void On_User_Status(const QString &userId, const QString &groupId, const QString &sessionId,
        const QMap<QString, UserStatus> &members) override;

    // The conference engine; it sits between the wrapper and this object once the wrapper exists.
    ZQConference *getZQObject() const { return m_zqGroupObject.get(); }

    // Waits until every queued login has run (tests, shutdown).
    void drainLoginQueue();

private:
    PjSipObject();
    ~PjSipObject() override;
    PjSipObject(const PjSipObject &) = delete;
    PjSipObject &operator=(const PjSipObject &) = delete;

    void initLoginDelayTimeArray();
    void addNetWorkChangeNotification();
    // GUI-only: the network-change observer queues it there from whichever thread posted the change.
    void reachabilityChanged();
    int getLoginSipDelayTimer();
    void loginPjSipWithServer(const QString &server);
    // GUI-only, as the back-off's timer and index are: every caller is a wrapper event, the server
    // list's completion or the shutdown, all of them on the GUI thread.
    void delayToLoginSipWithServer(const QString &server);
    void cancelDelayToLoginSip();
    void reloginSip();
    void onTokenError();
    static bool isApplicationActive();
    ConfCallbackDelegate *confDelegate() const;
    void startKeepAliveTimer();
    void attachToWrapper(CPjsua *sua);

    mutable QMutex m_mutex; // the login record and user key; sipLogin may come from any thread
    QString m_currentUserKey;
    LoginSipObject m_loginSipObject;
    int m_loginDelayIndex = 0;
    QVariantList m_loginDelayTimeArray;
    PjSipDelegate *m_delegate = nullptr;
    std::unique_ptr<ZQConference> m_zqGroupObject;
    int m_lastFlagStatus = -1;
    std::atomic<bool> m_attached { false };
    // 401s since the last successful registration: every re-login after the first waits a back-off.
    int m_tokenErrors = 0;
    int m_registrationsTakenIn = 0;
    int m_backgroundTask = 0;
    int m_nextBackgroundTask = 0;
    QObject m_observerContext;
    platform::CancellableTimer m_delayedLogin;
    platform::CancellableTimer m_backgroundTaskExpiry;
    platform::CancellableTimer m_keepAlive;
    // Logins run off the user-interface thread, one after another, so a quiet deletion and the login
    // that follows it are never interleaved with another attempt.
    std::unique_ptr<platform::SerialQueue> m_loginQueue;
};

// The network type now (0 none, 1 Wi-Fi, 2 cellular with free calls, 3 cellular without, 4 2G with).
int currentNetworkFlag();
