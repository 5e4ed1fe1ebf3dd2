// The running-state half of the application delegate: background and foreground, activation,
// termination, the re-login after a rejected password, the cellular call watch and the volume keys.
#include <QDateTime>

#include "core/CurrentInstanceSlots.h"
#include "core/SessionHooks.h"
#include "core/UserInfoManager.h"
#include "core/WebApiHooks.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarPanel.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/ShareService.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/NotificationCenter.h"
#include "platform/TimerSource.h"
#include "platform/UserDefaults.h"
#include "platform/gui/VolumeKeys.h"
#include "ui/QvProgressHUD.h"

namespace {

constexpr qint64 kVolumeDebounceMs = 800;
// The last volume event that was acted on; 0 while there was none.
std::atomic<qint64> g_lastVolumeEventMs { 0 };

// An invalid or non-numeric value reads as 0, so a flag that was never stored behaves like one
// that is off.
int defaultsInt(const char *key)
{
    return platform::UserDefaults::standard()->value(QString::fromLatin1(key)).toInt();
}

} // namespace

// Connects the platform's callbacks to this object. They capture a bare this, and the destructor
// takes back the lifecycle listener, the link and notice handlers and the login hook.
void VoxlAppDelegate::installPlatformHandlers()
{
    auto *lifecycle = platform::AppLifecycle::instance();
    lifecycle->setListener({
        nullptr,
        [this] { applicationDidEnterBackground(); },
        [this] { applicationWillEnterForeground(); },
        [this] { applicationDidBecomeActive(); },
        [this] { applicationWillTerminate(); },
    });
    lifecycle->watchWindow(m_window.get());
    platform::ShareService::setOpenUrlHandler([this](const QUrl &url) { return openURL(url); });
    platform::NotificationCenter::defaultCenter()->addObserver(this,
        QStringLiteral("nfBirthdayRedDotNotification"),
        [this](const platform::Notification &) { todayBirthdayForRedDot(); });
    platform::Notifier::instance()->setOpenedHandler(
        [this](const platform::LocalNotification &n, const QString &action) {
            // A refused call leaves the user where he was.
            if (action != u"拒绝")
                bringWindowUp();
            didReceiveLocalNotification(n, action);
        });
    WebApiHooks::instance().presentLoginController
        = [this](const QString &name) { mainThreadPresentLoginController(name); };
}

void VoxlAppDelegate::bringWindowUp()
{
    if (!m_window)
        return;
    // show() keeps a window's minimized state, so it has to be restored with showNormal() first;
    // raise() then changes the stacking and activateWindow() asks for the focus.
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void VoxlAppDelegate::setIsBackground(bool background)
{
    const bool was = m_isBackground;
    // Stored before the signal goes out, so a slot that reads isBackground() gets the new value.
    // Repeated calls with the same value emit nothing.
    m_isBackground = background;
    if (was != background)
        emit isBackgroundChanged(background, was);
}

void VoxlAppDelegate::applicationDidEnterBackground()
{
    setIsBackground(true);
    auto &services = AppServices::instance();
    services.sipEnterBackground();
    services.previewStopMusic();
}

void VoxlAppDelegate::applicationWillEnterForeground()
{
    setIsBackground(false);
    auto &services = AppServices::instance();
    services.sipEnterForeground();
    services.cancelTheInComingNotification();
    // The flag is raised only after initAppData has created the address book and the friend
    // roster, so a return to the front on the login screen skips the contact refreshes.
    if (m_isInitBackgroundDataed) {
        services.refreshContactInfo();
        ShellScreens::instance().compareContactsChange();
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("nfShowOnlineFriends"));
    }
    services.previewPlayMusicOnPage2();

    // A birthday greeting that arrived over the network while the app slept.
    if (defaultsInt("MsgReceivedShowBirAnima") == 1 && defaultsInt("LocalNotificationShowBirAnima") != 1
        && defaultsInt("BirthdayIsPlaying") != 1) {
        platform::UserDefaults::standard()->setValue(QStringLiteral("MsgReceivedShowBirAnima"), 0);
        showBirthdayTips();
    }
}

void VoxlAppDelegate::showBirthdayTips()
{
    // Set before the greeting is shown because both callers test it first; a second trigger in the
    // meantime then starts nothing.
    platform::UserDefaults::standard()->setValue(QStringLiteral("BirthdayIsPlaying"), 1);
    platform::UserDefaults::standard()->synchronize();
    SessionHooks::instance().showFriendBirthdayTips();
}

void VoxlAppDelegate::applicationDidBecomeActive()
{
    platform::Notifier::instance()->setApplicationIconBadgeNumber(0);
    // An activation before the services exist is not lost: initBackgroundData calls
    // sipBecomeActive itself once they do.
    if (m_isInitBackgroundDataed)
        AppServices::instance().sipBecomeActive();
}

void VoxlAppDelegate::applicationWillTerminate()
{
    AppServices::instance().sipUninit();
}

void VoxlAppDelegate::autoCallByLocalNotif()
{
    AppServices::instance().cancelTheInComingNotification();
    AppServices::instance().onAutoAccept();
}

void VoxlAppDelegate::groupChatAutoCallByLocalNotif()
{
    AppServices::instance().cancelTheInComingNotification();
    AppServices::instance().acceptGroupChat();
}

// Only the exact text "group" selects the group refusal; a missing or different "call" value is
// treated as a one-to-one call. The notice is withdrawn in both cases.
void VoxlAppDelegate::refuseByLocalNotif(const platform::LocalNotification &notification)
{
    AppServices::instance().cancelTheInComingNotification();
    // The notice says which kind of call it rang for (its user info's "call").
    if (notification.userInfo.value(QStringLiteral("call")).toString() == u"group")
        AppServices::instance().refuseGroupChat();
    else
        AppServices::instance().onAutoRefuse();
}

void VoxlAppDelegate::registerCallCenterEvent()
{
    platform::Telephony::instance()->setCallEventHandler(
        [this](platform::Telephony::CallEvent event) { cellularCallHandler(event); });
}

// Follows one cellular call while armed: state 1 is dialing, 2 connected, 3 ended, and 0 means
// nothing seen yet. The first disconnect disarms the watch and posts the result. A call connected
// at second 1000 and ended at 1065 reports callingTick 1000 and seconds 65; one that was never
// answered posts an empty info map.
void VoxlAppDelegate::cellularCallHandler(platform::Telephony::CallEvent event)
{
    using Event = platform::Telephony::CallEvent;
    if (!m_shouldListenerSystemCalling)
        return;
    // Whole seconds, the unit of m_callingTick and of the posted duration.
    const qint64 now = platform::TimerSource::instance()->nowMs() / 1000;
    switch (event) {
    case Event::Dialing:
        m_systemCallingState = 1;
        m_callingTick = 0;
        return;
    case Event::Connected:
        m_systemCallingState = 2;
        m_callingTick = now;
        return;
    case Event::Incoming:
        // Ringing alone changes no state; if the call is answered, Connected sets the state and
        // the start time.
        return;
    case Event::Disconnected:
        break;
    }
    const int state = m_systemCallingState;
    // In state 3 the previous call's end was already reported and nothing has been dialed or
    // connected since, so nothing is posted and the watch stays armed.
    if (state != 3) {
        m_shouldListenerSystemCalling = false;
        QVariantMap info;
        if (state == 2) {
            const qint64 tick = m_callingTick;
            info.insert(QStringLiteral("callingTick"), tick);
            info.insert(QStringLiteral("seconds"), tick < 1 ? 0 : now - tick);
        }
        platform::NotificationCenter::defaultCenter()->postNotification(
            QStringLiteral("nfCallStateDialing003"), true, info);
    }
    m_callingTick = 0;
    m_systemCallingState = 3;
}

void VoxlAppDelegate::addHardKeyVolumeListener()
{
    platform::VolumeKeys::instance()->setListener([this] { volumeKeyListener(); });
}

void VoxlAppDelegate::removeHardKeyVolumeListener()
{
    platform::VolumeKeys::instance()->setListener(nullptr);
}

void VoxlAppDelegate::volumeKeyListener()
{
    const qint64 now = platform::TimerSource::instance()->nowMs();
    const qint64 last = g_lastVolumeEventMs;
    // After an event acted on at 5000 ms, one at 5600 is dropped and one at 5800 is acted on.
    // Dropped events do not move the stored time, so a held key still gets through about every 800
    // ms. If the clock was set back the difference is negative and the event counts.
    if (last != 0 && now - last >= 0 && now - last < kVolumeDebounceMs)
        return;
    // Recorded even when no call screen is live, so a press just before a call starts can still
    // hold off the next one.
    g_lastVolumeEventMs = now;
    auto &services = AppServices::instance();
    if (services.hasLiveCallScreen())
        services.stopP2pCallSound();
}

void VoxlAppDelegate::mainThreadPresentLoginController(const QString &userName)
{
    auto *settings = UserInfoManager::sharedInstance();
    // A rejection that arrives when nobody is signed in changes nothing and shows no alert.
    if (!settings->getLoginStatus())
        return;
    settings->saveName(userName, QStringLiteral(""));
    // A password the service refused is of no use to remember: the form shows the number only.
    settings->savePwd(QStringLiteral(""));
    settings->setLoginUserId(QStringLiteral(""));
    settings->setLoginToken(QStringLiteral(""));
    // Runs inline when the web login already runs on the user-interface thread, so it cannot deadlock.
    platform::dispatch_main_sync([this] { mainThreadShowReloginAlertView(); });
}

void VoxlAppDelegate::mainThreadShowReloginAlertView()
{
    // Done on every call, even with the alert already up; only the alert is limited to one.
    // m_reloginAlert is a QPointer, so it turns null when the alert is destroyed and a later
    // rejection can show a new one.
    SessionHooks::instance().sipLogout();
    if (m_reloginAlert)
        return;
    m_reloginAlert = new AlertView(QvProgressHUD::promptTitle(), QStringLiteral("您的密码有错，请重新登录"),
        this, QString(), { QStringLiteral("确定") });
    m_reloginAlert->show();
}

void VoxlAppDelegate::alertViewClickedButtonAtIndex(AlertView *alert, int)
{
    // The delegate may receive clicks from other alerts, which are ignored. The re-login alert has
    // a single button, so its index is not looked at; the account is logged out on the click, not
    // when the alert appears.
    if (alert != m_reloginAlert)
        return;
    AppServices::instance().logoutCurrentCount();
}

// The dot is on when at least one friend has a birthday today and the read mark is "0", "2" or not
// stored. With two birthdays, a mark of "1" gives 0 and a mark of "2" gives 1.
void VoxlAppDelegate::todayBirthdayForRedDot()
{
    const int today = AppServices::instance().todayBirthdayFriendCount();
    const QVariant read = platform::UserDefaults::standard()->value(QStringLiteral("HadReadBirthdayFriend"));
    const QString seen = read.isValid() ? read.toString() : QStringLiteral("0");
    const bool dot = today >= 1 && (seen == u"0" || seen == u"2");
    // Saved before the panel is told to refresh, and saved even when there is no current panel.
    UserInfoManager::sharedInstance()->saveBirthdayRedDotIcon(dot ? 1 : 0);
    if (auto *panel = CurrentInstanceSlots::current<TabBarPanel>(CurrentInstanceSlots::Slot::TabBarPanel))
        panel->refreshRedDot();
}
