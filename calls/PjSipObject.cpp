/*
 * Joins the SIP wrapper to the app. Logins, network changes and app state go down into CPjsua,
 * while its events come back here, are converted to Qt strings and are handed to the delegate; the
 * conference engine sits in between once attached and reports through the On_ methods. Logins run
 * one after another on a serial queue, and the registration result decides whether to stop, try
 * another server or ask for a new token. The account data is shared between threads under m_mutex.
 * pjSipInitWithDelegate sets up the delegate and the network observer, and pjSipUninit deletes the
 * object.
 */
#include "calls/PjSipObject.h"

#include <QGuiApplication>
#include <QMutexLocker>

#include <mutex>

#include "calls/CallControl.h"
#include "calls/SIPServerListManager.h"
#include "calls/conference/ZQConference.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "platform/DeviceIdentity.h"
#include "platform/GuiThread.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "sip/CPjsua.h"

namespace {

// Guards the pointer below, not the object: a pointer handed out does not keep the manager alive.
std::mutex g_pjSipInstanceMutex;
PjSipObject *g_pjSipObject = nullptr;

void sipLog(const QString &line)
{
    MyLog::sharedInstance()->printLogMsg(line);
}

// Re-logins after a refused token wait this long (seconds), the last value repeating.
constexpr int kTokenRetryDelaysSec[] = { 2, 4, 8, 16, 32, 60 };

// Free calls over cellular for a user: allowed unless the user turned them off.
bool freeCallsOverCellularAllowed(const QString &userKey)
{
    if (userKey.isEmpty())
        return true;
    const QVariant stored
        = platform::UserDefaults::standard()->value(QLatin1String(PjSipObject::kSip3GStatusKey));
    if (stored.typeId() != QMetaType::QVariantMap)
        return true;
    const QVariantMap map = stored.toMap();
    const auto it = map.constFind(userKey);
    return it == map.constEnd() ? true : it->toBool();
}

} // namespace

// The result is 0 for no network, 1 for Wi-Fi, 2 for fast cellular, 4 for slow cellular, and 3 for
// cellular of either speed when the user turned free calls off. For example, data type 3 with
// "Edge" gives 4 when allowed and 3 when not.
int currentNetworkFlag()
{
    using Kind = platform::NetworkMonitor::Kind;
    const auto state = platform::NetworkMonitor::instance()->state();
    const PjSipObject *manager = PjSipObject::existingInstance();
    const bool allowed = freeCallsOverCellularAllowed(manager ? manager->currentUserKey() : QString());
    // Reachability: 0 none, 1 Wi-Fi, 2 cellular.
    const int reach = state.kind == Kind::None ? 0 : state.kind == Kind::Wifi ? 1 : 2;
    if (reach == 1)
        return 1;
    if (reach == 0)
        return 0;
    const bool slowRadio = state.radioAccessTechnology == QLatin1String("GPRS")
        || state.radioAccessTechnology.compare(QLatin1String("Edge"), Qt::CaseInsensitive) == 0;
    const int d = state.dataNetworkType;
    // Only for the types 2 to 4 does the radio name decide between fast and slow; 0 and 1 count as
    // slow and the remaining values as fast, whatever the name says.
    if (d >= 2 && d <= 4) {
        if (slowRadio)
            return allowed ? 4 : 3;
        return allowed ? 2 : 3;
    }
    if (d == 1 || d == 0)
        return allowed ? 4 : 3;
    return allowed ? 2 : 3;
}

PjSipObject *PjSipObject::sharedInstance()
{
    std::lock_guard guard(g_pjSipInstanceMutex);
    // The object is built with the lock held, and the mutex is not recursive: nothing in the
    // constructor may call sharedInstance, existingInstance or currentNetworkFlag, or it would
    // deadlock.
    if (!g_pjSipObject)
        g_pjSipObject = new PjSipObject;
    return g_pjSipObject;
}

PjSipObject *PjSipObject::existingInstance()
{
    std::lock_guard guard(g_pjSipInstanceMutex);
    return g_pjSipObject;
}

void PjSipObject::alertGroupInvitation(const QString &inviterUserId, const QString &groupId)
{
    if (!isApplicationActive())
        AlertHooks::instance().startGroupChatIncomingCall(inviterUserId, groupId);
}

void PjSipObject::stopRinging()
{
    AlertHooks::instance().stopRinging();
}

void PjSipObject::stopRingingAsync()
{
    platform::dispatch_main_async([] { stopRinging(); });
}

PjSipObject::PjSipObject()
    : m_zqGroupObject(std::make_unique<ZQConference>())
    , m_loginQueue(std::make_unique<platform::SerialQueue>(QStringLiteral("voxlin.siplogin")))
{
    initLoginDelayTimeArray();
}

PjSipObject::~PjSipObject()
{
    // Cleared first, so that an event arriving during the teardown finds no delegate to call.
    m_delegate = nullptr;
    // Asserts the GUI thread, so the manager has to be deleted there. The pending timer captures
    // this and must not outlive it.
    cancelDelayToLoginSip();
    platform::NotificationCenter::defaultCenter()->removeObserver(&m_observerContext);
    m_loginQueue.reset(); // waits for a running login
    m_zqGroupObject->DetachSuaObj();
}

void PjSipObject::initLoginDelayTimeArray()
{
    m_loginDelayIndex = 0;
    m_loginDelayTimeArray = { 2, 4, 4 };
    // No network flag is -1, so the next reachability change is passed on even if the flag is the
    // same as before. This also happens after each successful registration, which calls this
    // method.
    m_lastFlagStatus = -1;
}

bool PjSipObject::pjSipInitWithDelegate(PjSipDelegate *delegate)
{
    const QByteArray userAgent
        = (QStringLiteral("Quarzel-iOS/") + platform::DeviceIdentity::bundleVersion()).toUtf8();
    const QByteArray deviceId = platform::DeviceIdentity::identifier().toUtf8();
    const bool configured = CPjsua::configure(userAgent.constData(), deviceId.constData(), 0, false);
    m_delegate = delegate;
    addNetWorkChangeNotification();
    // A missing wrapper does not fail the start: the next login attaches to it once it exists.
    if (CPjsua *sua = CPjsua::shareInstance())
        attachToWrapper(sua);
    else
        sipLog(QStringLiteral("SIP wrapper not ready at start"));
    return configured;
}

void PjSipObject::attachToWrapper(CPjsua *sua)
{
    // Once: the wrapper's delegate may later be handed on to another receiver that sits in between.
    if (m_attached.exchange(true))
        return;
    sua->setNetworkType(currentNetworkFlag());
    sua->setDelegate(this);
    // The engine takes our place as the wrapper's delegate and hands on whatever is not its own.
    const int rc = m_zqGroupObject->AttachSuaObj(confSuaPort(sua), this);
    sipLog(QStringLiteral("conference engine attached: %1").arg(rc));
}

// Must be the last use of the manager, because it deletes itself; after that only the local result
// may be read. Without a wrapper the result stays SUA_NO_ACCOUNT.
int PjSipObject::pjSipUninit()
{
    int result = SUA_NO_ACCOUNT;
    if (CPjsua *sua = CPjsua::existingInstance()) {
        result = sua->userLogout();
        m_zqGroupObject->DetachSuaObj();
        sua->setDelegate(nullptr);
    }
    {
        // The pointer is cleared before the delete, so nobody fetches a dying object. The lock
        // ends with this block because the destructor waits for a running login, which may itself
        // need the mutex through currentNetworkFlag; holding it across the delete could deadlock.
        std::lock_guard guard(g_pjSipInstanceMutex);
        if (g_pjSipObject == this)
            g_pjSipObject = nullptr;
    }
    delete this; // stops the login queue before the wrapper goes
    CPjsua::releaseSharedInstance();
    SIPServerListManager::releaseInstance();
    return result;
}

void PjSipObject::addNetWorkChangeNotification()
{
    auto *center = platform::NotificationCenter::defaultCenter();
    // Removing first keeps a single registration when the setup runs again.
    center->removeObserver(&m_observerContext);
    center->addObserver(&m_observerContext, QStringLiteral("kNetworkReachabilityChangedNotification"),
        [](const platform::Notification &) {
            // Posted from any thread; the last type, the wrapper and the delegate are the GUI thread's, so
            // the change is always taken in there, at its next turn.
            platform::dispatch_main_async([] {
                // Looked up at this turn instead of capturing this, since the manager may have
                // been deleted after the change was posted.
                if (PjSipObject *self = existingInstance())
                    self->reachabilityChanged();
            });
        });
}

void PjSipObject::reachabilityChanged()
{
    VOXLIN_ASSERT_GUI_THREAD();
    CPjsua *sua = CPjsua::existingInstance();
    // Returns before the flag is remembered, so the change still counts as new once a wrapper
    // exists.
    if (!sua)
        return;
    const int flag = currentNetworkFlag();
    if (flag == m_lastFlagStatus)
        return;
    m_lastFlagStatus = flag;
    sipLog(getNetDesByFlag(flag));
    if (sua->onIPchanged(flag) == 1 && m_delegate)
        m_delegate->wifi2HighSpeedWhenCalling();
}

QString PjSipObject::getNetDesByFlag(int flag)
{
    sipLog(QStringLiteral("flagStatus:%1").arg(flag));
    switch (flag) {
    case 1:
        return QStringLiteral("wifi");
    case 2:
        return QStringLiteral("3G_ON");
    case 3:
        return QStringLiteral("3G_OFF");
    case 4:
        return QStringLiteral("2G");
    default:
        return QStringLiteral("无网络");
    }
}

LoginSipObject PjSipObject::loginSipObject() const
{
    QMutexLocker lock(&m_mutex);
    return m_loginSipObject;
}

QString PjSipObject::currentUserKey() const
{
    QMutexLocker lock(&m_mutex);
    return m_currentUserKey;
}

// The argument is not used: the signed-in user's id from the settings becomes the current user
// key.
void PjSipObject::loginSipWithUserKey(const QString &)
{
    auto *settings = UserInfoManager::sharedInstance();
    LoginSipObject login;
    login.userID = settings->getLoginUserId();
    login.userMobile = settings->getUserName();
    login.password = settings->getPassword();
    login.currentServer = SIPServerListManager::sharedInstance()->getSIPServer(false);
    login.token = settings->getLoginToken();
    login.countryCode = settings->getCountryCode();
    {
        QMutexLocker lock(&m_mutex);
        m_loginSipObject = login;
        m_currentUserKey = login.userID;
    }
    loginPjSipWithServer(login.currentServer);
}

void PjSipObject::loginPjSipWithServer(const QString &server)
{
    LoginSipObject login;
    {
        QMutexLocker lock(&m_mutex);
        // The kept record follows the server of each retry, while the queued job works on its own
        // copy and needs no lock.
        m_loginSipObject.currentServer = server;
        login = m_loginSipObject;
    }
    m_loginQueue->async([this, login] {
        const QByteArray displayName = (login.countryCode + login.userMobile).toUtf8();
        // Without a user id or a password no login is attempted.
        if (login.userID.isEmpty() || login.password.isEmpty())
            return;
        CPjsua *sua = CPjsua::shareInstance();
        if (!sua)
            return;
        // A wrapper that could not be set up at start exists now: its events must reach us.
        attachToWrapper(sua);
        sua->userDelQuietly();
        const int rc = sua->userLogin(login.userID.toUtf8().constData(), login.token.toUtf8().constData(),
            login.currentServer.toUtf8().constData(), displayName.constData());
        sipLog(QStringLiteral("SIP login at %1: %2").arg(login.currentServer).arg(rc));
    });
}

void PjSipObject::drainLoginQueue()
{
    // The queue is serial, so this empty job runs after the logins queued before it; when it
    // returns, they are done.
    m_loginQueue->sync([] {});
}

// Answers in seconds and moves one step on: 2, 4, 4, then the index 3 is pulled back to 2 and 4
// repeats until a successful registration resets it.
int PjSipObject::getLoginSipDelayTimer()
{
    if (m_loginDelayTimeArray.isEmpty())
        initLoginDelayTimeArray();
    if (m_loginDelayIndex >= m_loginDelayTimeArray.size())
        m_loginDelayIndex = int(m_loginDelayTimeArray.size()) - 1;
    return m_loginDelayTimeArray.at(m_loginDelayIndex++).toInt();
}

void PjSipObject::delayToLoginSipWithServer(const QString &server)
{
    VOXLIN_ASSERT_GUI_THREAD();
    // Only one delayed login is pending at a time; a newer choice of server replaces the older.
    cancelDelayToLoginSip();
    const int delaySec = getLoginSipDelayTimer();
    m_delayedLogin.start(delaySec * 1000LL, [this, server] { loginPjSipWithServer(server); });
}

void PjSipObject::cancelDelayToLoginSip()
{
    VOXLIN_ASSERT_GUI_THREAD();
    m_delayedLogin.cancel();
}

// Moves to the next server in the list after a failed registration. An empty answer means the list
// is used up: the index goes back to the default, the list is fetched again, and the first server
// gets the next try. Each try waits for the growing delay.
void PjSipObject::reloginSip()
{
    auto *list = SIPServerListManager::sharedInstance();
    const QString next = list->getSIPServer(true);
    if (!next.isEmpty()) {
        delayToLoginSipWithServer(next);
        return;
    }
    list->setServerIndexToDefault();
    list->getSipServerList([](int) {
        // The fetch may finish after pjSipUninit, so the manager is looked up again. This callback
        // has to run on the GUI thread, which delayToLoginSipWithServer asserts.
        PjSipObject *self = existingInstance();
        if (!self)
            return;
        const QString first = SIPServerListManager::sharedInstance()->getSIPServer(false);
        if (!first.isEmpty())
            self->delayToLoginSipWithServer(first);
    });
}

// Sorts the registration result: 200 resets both retry counters, 401 asks for a new token, and
// other codes go on to another server. It has to run on the GUI thread, because the delayed login
// it starts or cancels asserts that.
int PjSipObject::onRegisterStateNotify(int code)
{
    if (code == 200) {
        sipLog(QStringLiteral("SIP登录成功"));
        ++m_registrationsTakenIn;
        initLoginDelayTimeArray();
        m_tokenErrors = 0;
        // A retry still waiting would otherwise log in again over the registration just made.
        cancelDelayToLoginSip();
        platform::NotificationCenter::defaultCenter()->postNotification(
            QString::fromLatin1(kRegisteredNotification));
    } else if (code == 401) {
        onTokenError();
    } else {
        reloginSip();
    }
    return 0;
}

void PjSipObject::onTokenError()
{
    // The first refusal re-logs in to the web at once. When the fresh token is refused as well (or the
    // web login failed and the old token was tried again), each further round waits longer, so a
    // server that keeps refusing is not hammered in a tight loop.
    const int round = m_tokenErrors++;
    if (round == 0) {
        if (m_delegate)
            m_delegate->LoginSipTokenError();
        return;
    }
    constexpr int count = int(std::size(kTokenRetryDelaysSec));
    // The second refusal is round 1 and reads index 0, a wait of 2 s; round 7 would read index 6,
    // which is capped at 5, a wait of 60 s.
    const int delaySec = kTokenRetryDelaysSec[std::min(round - 1, count - 1)];
    sipLog(QStringLiteral("SIP token refused again, web login in %1 s").arg(delaySec));
    // Token retries and server retries share one timer, so a waiting server login gives way to the
    // web login.
    cancelDelayToLoginSip();
    m_delayedLogin.start(delaySec * 1000LL, [this] {
        // Tested when the timer fires, not when it is set, as the delegate may change in between.
        if (m_delegate)
            m_delegate->LoginSipTokenError();
    });
}

void PjSipObject::setHighSpeedDataNetworkAllowCall(bool allowed)
{
    const QString key = currentUserKey();
    if (key.isEmpty())
        return;
    auto *defaults = platform::UserDefaults::standard();
    // A missing value becomes an empty map; the entries of other users on this device are kept.
    QVariantMap map = defaults->value(QLatin1String(kSip3GStatusKey)).toMap();
    map.insert(key, allowed);
    defaults->setValue(QLatin1String(kSip3GStatusKey), map);
    defaults->synchronize();
    const int flag = currentNetworkFlag();
    sipLog(getNetDesByFlag(flag));
    // The setting concerns cellular only, so on Wi-Fi the wrapper need not hear of it.
    if (flag != 1) {
        if (CPjsua *sua = CPjsua::existingInstance())
            sua->checkNetworkConnections(flag);
    }
}

bool PjSipObject::isApplicationActive()
{
    // A hook, when set, takes the place of Qt's own application state.
    if (AlertHooks::instance().isApplicationActive)
        return AlertHooks::instance().isApplicationActive();
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

void PjSipObject::enterBackground()
{
    // 0 means no task was ever begun and kInvalidBackgroundTask that the last one ended. A task
    // still running is left alone, so entering the background twice does not extend its expiry.
    if (m_backgroundTask == 0 || m_backgroundTask == kInvalidBackgroundTask) {
        m_backgroundTask = ++m_nextBackgroundTask;
        m_backgroundTaskExpiry.start(
            kBackgroundTaskExpiryMs, [this] { m_backgroundTask = kInvalidBackgroundTask; });
    }
    startKeepAliveTimer();
    if (CPjsua *sua = CPjsua::existingInstance())
        sua->appDidEnterBackgroundNotify();
}

void PjSipObject::enterForeground()
{
    if (m_backgroundTask != kInvalidBackgroundTask) {
        m_backgroundTaskExpiry.cancel();
        m_backgroundTask = kInvalidBackgroundTask;
    }
    m_keepAlive.cancel();
    if (CPjsua *sua = CPjsua::existingInstance())
        sua->appWillEnterForegroundNotify(currentNetworkFlag());
}

void PjSipObject::becomeActive()
{
    if (CPjsua *sua = CPjsua::existingInstance())
        sua->appDidBecomeActiveNotify(currentNetworkFlag());
}

void PjSipObject::startKeepAliveTimer()
{
    // The timer is set again by its own callback, after the work, so the interval counts from the
    // end of one keep-alive to the next. Cancelling m_keepAlive ends the chain.
    m_keepAlive.start(kKeepAliveIntervalMs, [this] {
        sipKeepAliveTimeout();
        startKeepAliveTimer();
    });
}

void PjSipObject::sipKeepAliveTimeout()
{
    const int flag = currentNetworkFlag();
    sipLog(QStringLiteral("Network type is : %1").arg(flag));
    if (CPjsua *sua = CPjsua::existingInstance())
        sua->onKeepAliveTimeOut(flag);
}

int PjSipObject::onIncomingCallNotify(
    const std::string &callerUserId, const std::string &callerDisplayName, const std::string &sipCallId)
{
    const QString user = QString::fromStdString(callerUserId);
    const QString name = QString::fromStdString(callerDisplayName);
    platform::NotificationCenter::defaultCenter()->postNotification(
        QStringLiteral("nfHideReplaceSystemDialView"));
    const auto &hooks = AlertHooks::instance();
    // Read once, so that the notice and the ringing act on the same answer. The notice is shown
    // only when the app is not in front, but the ringing starts in both cases, and the delegate
    // hears of the call last.
    const bool active = isApplicationActive();
    if (!active)
        hooks.startIncomingCall(user, name);
    hooks.startVibrateAndPlaySound(active);
    if (m_delegate)
        m_delegate->IncomingCallNotify(user, name, QString::fromStdString(sipCallId));
    return 0;
}

int PjSipObject::onCallStateNotify(int state)
{
    switch (state) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
    case 10:
        // This only queues the stop on the main thread; the delegate call below does not wait for
        // it.
        stopRingingAsync();
        break;
    default:
        break;
    }
    if (m_delegate)
        m_delegate->CallStateNotify(state);
    return 0;
}

int PjSipObject::onMessageRecieved(const std::string &body)
{
    if (m_delegate)
        m_delegate->MessageRecieved(QString::fromStdString(body));
    return 0;
}

int PjSipObject::onMessageStatus(
    const std::string &callId, const std::string &uri, const std::string &body, int status, int tag)
{
    if (m_delegate)
        m_delegate->MessageStatus(QString::fromStdString(callId), QString::fromStdString(uri),
            QString::fromStdString(body), status, tag);
    return 0;
}

int PjSipObject::onNetStateReportDuringCall(int level)
{
    if (m_delegate)
        m_delegate->NetStateReportDuringCall(level);
    return 0;
}

int PjSipObject::onLog(int, const std::string &)
{
    // The wrapper's own log lines are dropped here and do not reach MyLog.
    return 0;
}

ConfCallbackDelegate *PjSipObject::confDelegate() const
{
    // Conference support is optional for the delegate: the cast gives null when there is no
    // delegate or it does not implement ConfCallbackDelegate, and the On_ methods then skip the
    // call.
    return dynamic_cast<ConfCallbackDelegate *>(m_delegate);
}

void PjSipObject::On_Inviting(
    const QString &inviterUserId, const QString &groupId, const QString &sessionId, const QString &callId)
{
    // Shows a notice only while the app is not in front; the ringing below starts either way, as
    // for a two-party call.
    alertGroupInvitation(inviterUserId, groupId);
    AlertHooks::instance().startVibrateAndPlaySound(isApplicationActive());
    if (ConfCallbackDelegate *d = confDelegate())
        d->groupChatInviting(inviterUserId, groupId, sessionId, callId);
}

void PjSipObject::On_Entered(const QString &groupId, const QString &sessionId)
{
    if (ConfCallbackDelegate *d = confDelegate())
        d->groupChatEnter(groupId, sessionId);
}

void PjSipObject::On_P2P_To_Conf(
    const QString &userId, const QString &groupId, const QString &sessionId, int status)
{
    if (ConfCallbackDelegate *d = confDelegate())
        d->groupP2PInvitedEnter(userId, groupId, sessionId, status);
}

void PjSipObject::On_Ending(const QString &groupId, const QString &sessionId, int code)
{
    // Clears whatever the engine still holds of the conference (a pending switch wait included).
    const int result = confLeave();
    // An ending with CALL_STATE_CONFERENCE_EXISTED leaves no log text, but the delegate is still
    // told.
    if (code != CALL_STATE_CONFERENCE_EXISTED)
        ConfHooks::instance().setLogText(QStringLiteral("离开会话 ret=%1").arg(result));
    // Told only after confLeave, so a conference the delegate starts in answer is not cleared by
    // it.
    if (ConfCallbackDelegate *d = confDelegate())
        d->groupChatEnding(groupId, sessionId, code);
}

void PjSipObject::On_Error(const QString &userId, const QString &groupId, const QString &sessionId,
    int errorCode, const QString &detail)
{
    // An error does not call confLeave as an ending does; it is only passed on.
    if (ConfCallbackDelegate *d = confDelegate())
        d->groupChatErrorWithCaller(userId, groupId, sessionId, errorCode, detail);
}

void PjSipObject::On_User_Status(const QString &userId, const QString &groupId, const QString &sessionId,
    const QMap<QString, UserStatus> &members)
{
    if (ConfCallbackDelegate *d = confDelegate())
        d->groupChatUserStatus(userId, groupId, sessionId, members);
}
