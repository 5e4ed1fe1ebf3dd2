#include "app/AppWiring.h"

#include "settings/ReplaceKeyPadBgViewController.h"

#include <QDebug>
#include <QString>

#include <memory>

#include "account/AccountScreens.h"
#include "account/LoginBaseViewController.h"
#include "account/ProfileHooks.h"
#include "app/ContactDetailWiring.h"
#include "app/ContactGroupsWiring.h"
#include "app/ContactsWiring.h"
#include "app/DialSettingsWiring.h"
#include "app/DialerWiring.h"
#include "app/GroupTalkWiring.h"
#include "app/ProfileWiring.h"
#include "app/RosterWiring.h"
#include "app/SettingsWiring.h"
#include "app/T9Wiring.h"
#include "calls/CallControl.h"
#include "calls/CallPeerLookups.h"
#include "calls/CallingObject.h"
#include "calls/CallingUIHooks.h"
#include "calls/CallingUIView.h"
#include "calls/InComingUILocalNotificationShared.h"
#include "calls/LocalNotification.h"
#include "calls/PjSipObject.h"
#include "calls/SIPServerListManager.h"
#include "calls/SoundPlay.h"
#include "calls/VibratePlayManager.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactInfoHooks.h"
#include "contacts/ContactsList.h"
#include "contacts/ContactsView.h"
#include "core/CurrentInstanceSlots.h"
#include "core/HttpClient.h"
#include "core/MyLog.h"
#include "core/SessionHooks.h"
#include "core/UserInfoManager.h"
#include "core/UserSession.h"
#include "core/WebApiHooks.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "shell/TabBarPanel.h"
#include "shell/VoxlAppDelegate.h"
#include "dialer/KeypadController.h"
#include "friends/FriendBirthdayTipsView.h"
#include "friends/RankInfoManager.h"
#include "friends/StrangerBL.h"
#include "friends/StrangerDAO.h"
#include "friends/screens/FriendListViewController.h"
#include "friends/screens/FriendOnlineView.h"
#include "grouptalk/GroupCallViewController.h"
#include "models/UserBaseInfo.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/gui/SessionSweep.h"
#include "platform/Dispatch.h"
#include "platform/Hooks.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "platform/gui/VdirAddressBookStore.h"
#include "platform/gui/webengine/WebEngineView.h"
#include "settings/DialConfigView.h"
#include "settings/MoreViewController.h"
#include "sip/CPjsua.h"

namespace {

// How long the exit path waits for workers still finishing a cancelled request.
constexpr int kWorkerExitWaitMs = 5000;

// The SIP layer behind the application delegate's lifecycle; the call-event hub receives every call
// and conference event; the wrapper reads the same running state the lifecycle reports.
void installCallControl()
{
    auto &services = AppServices::instance();
    services.sipInit = [] { sipInit(CallingObject::sharedInstance()); };
    services.sipLogin = [] { sipLogin(); };
    services.sipBecomeActive = [] { sipBecomeActive(); };
    services.sipEnterBackground = [] { sipEnterBackground(); };
    services.sipEnterForeground = [] { sipEnterForeground(); };
    services.sipUninit = [] { sipUninit(); };
    SessionHooks::instance().sipLogout = [] { sipLogout(); };
    CPjsua::AppHooks::instance().isApplicationActive
        = [] { return platform::AppLifecycle::instance()->state() == platform::AppLifecycle::State::Active; };
}

// The server configuration: fetched at the first background set-up, its new marks shown on the live
// tab strip.
void installServerConfiguration()
{
    AppServices::instance().upgrade = [] { CallingObject::sharedInstance()->upgrade(); };
    auto &hooks = WebApiHooks::instance();
    hooks.refreshRedDot = [] {
        if (auto *panel
            = CurrentInstanceSlots::current<TabBarPanel>(CurrentInstanceSlots::Slot::TabBarPanel))
            panel->refreshRedDot();
    };
}

// The incoming-call and invitation notices while the app is not in front, taken back when the app
// comes to the front or answers from one.
void installCallNotices()
{
    auto &hooks = PjSipObject::AlertHooks::instance();
    hooks.startIncomingCall = [](const QString &user, const QString &name) {
        LocalNotification::sharedInstance()->startIncomingCall(user, name);
    };
    hooks.startGroupChatIncomingCall = [](const QString &inviter, const QString &groupId) {
        LocalNotification::sharedInstance()->startGroupChatIncomingCall(inviter, groupId);
    };
    AppServices::instance().cancelTheInComingNotification
        = [] { InComingUILocalNotificationShared::instance()->cancelTheInComingNotification(); };
}

// The birthday greeting over the whole signed-in shell (its tab bar too), or the window when there is
// none. A flag left by a process that ended with the greeting up is cleared first.
// The friend screens: the list the link router and the contacts tab open, and what its rows and the
// online pop-up start. The web pages run on Qt WebEngine.
void installFriendScreens()
{
    platform::installWebEngineViews();
    ShellScreens::instance().friendListViewController = [] { return new FriendListViewController; };
    FriendListHooks::instance().showFriendDetail = [](ViewController *, const FriendInfoPtr &f) {
        if (f->userBaseInfo())
            ShellScreens::instance().openFriendContactByNumber(f->userBaseInfo()->phoneNum());
    };
    FriendOnlineHooks::instance().startFreeCall = [](const QString &, const QString &number) {
        ShellScreens::instance().startCall(number);
    };
}

void installBirthdayTips()
{
    FriendBirthdayTipsView::clearPlayingFlagAtStart();
    SessionHooks::instance().showFriendBirthdayTips = [] {
        QWidget *host
            = CurrentInstanceSlots::current<TabBarController>(CurrentInstanceSlots::Slot::TabBarController);
        if (host && !host->isVisible())
            host = nullptr;
        FriendBirthdayTipsView::showOver(host);
    };
}

// The usage counters: one login counted per day when the background data is set up.
void installFriendServices()
{
    AppServices::instance().addEventLogin
        = [] { RankInfoManager::sharedInstance()->addEventLogin(RankInfoManager::kEventLogin); };
}

// The device address book is the vCard folder of the home (or the one the settings name); what it
// cannot read goes to the application log.
void installAddressBook()
{
    platform::VdirAddressBookStore::Options options;
    options.log = [](const QString &line) {
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("address book: ") + line);
    };
    platform::AddressBookStore::setInstance(std::make_shared<platform::VdirAddressBookStore>(
        platform::VdirAddressBookStore::defaultFolder(), std::move(options)));
}

// An incoming call rings and vibrates; answering, refusing, ending it or a volume key stops that.
void installRinging()
{
    installRingingAlertHooks();
    AppServices::instance().stopP2pCallSound = [] { SoundPlay::sharedInstance()->stopP2pCallSound(true); };
}

// What a session left on show and tied to nothing goes at its end as well, found by looking at the screen.
// The window of the tab shell is the frame that stays; with no shell yet every ordinary window stays.
void installSessionSweep()
{
    platform::SessionSweep::install([](const QWidget *window) {
        const VoxlAppDelegate *app = VoxlAppDelegate::sharedInstance();
        const TabBarController *shell = app ? app->tabBarController() : nullptr;
        if (shell)
            return window == shell->window();
        return window->windowType() != Qt::Popup && window->windowType() != Qt::ToolTip
            && !window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    });
    platform::SessionSweep::setReport([](const QStringList &swept) {
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("session end closed: ") + swept.join(QStringLiteral(", ")));
    });
}

// The password error and the kick-off end at the login entry. On a kick-off the call screen closes
// first and the account is dropped without un-registering; the session ends, and with it everything
// kept of the account (the roster among it).
void installAccountExit()
{
    auto &steps = MoreViewController::ExitSteps::instance();
    steps.hideCallingUIView = [] {
        if (CallingUIView *screen = CallingUIView::sharedInstance())
            screen->hideCallingUIView();
    };
    steps.userDelQuietly = [] { sipUserDelQuietly(); };
    steps.accountDropped = [] { UserSession::instance().end(); };
    installSessionSweep();
    AppServices::instance().logoutCurrentCount = [] { MoreViewController::logoutCurrentCount(); };
    CallingObjectHooks::instance().kickingCurrentCount = [] { MoreViewController::kickingCurrentCount(); };
}

// The two-party call screen: answered from the incoming-call notice, asked for by the lifecycle (the
// dial tab's call entry is the keypad's).
void installCallScreen()
{
    CallingUIHooks::instance().isInAddressBookByNumber = [](const QString &number) {
        const ContactsList *book = ContactsList::current();
        return book && book->isInAddressBookByNumber(number);
    };
    auto &services = AppServices::instance();
    services.onAutoAccept = [] { CallingUIView::onAutoAccept(); };
    services.onAutoRefuse = [] { CallingUIView::onAutoRefuse(); };
    services.hasLiveCallScreen = [] { return CallingUIView::sharedInstance() != nullptr; };
    CallScreenHooks::instance().p2pGroupChatAction = [] {
        if (CallingUIView *screen = CallingUIView::sharedInstance())
            screen->p2pGroupChatAction();
    };
}

} // namespace

void installAppHooks()
{
    SIPServerListManager::installWebLoginHook();
    installAddressBook();
    installAccountServices();
    installCallControl();
    installServerConfiguration();
    installFriendServices();
    installContactsServices();
    installT9Search();
    installContactDetail();
    installContactGroups();
    installRosterAndUploads();
    installRinging();
    installCallNotices();
    installBirthdayTips();
    installFriendScreens();
    installCallScreen();
    // After the call screen: the keypad takes over the call entry.
    installDialer();
    installDialSettings();
    installProfile();
    installGroupTalk();
    installSettingsScreens();
    installAccountExit();
}

void logUnsetHooks()
{
    const QStringList names = Hooks::unsetNames();
    const QString line = names.isEmpty()
        ? QStringLiteral("every hook is installed")
        : QStringLiteral("hooks not installed yet: %1").arg(names.join(QStringLiteral(", ")));
    // In the application log and on the console, where whoever starts the app sees it.
    MyLog::sharedInstance()->printLogMsg(line);
    qInfo().noquote() << line;
}

void stopWaitersAndTransfers()
{
    platform::beginShutdown();
    HttpClient::cancelAll();
}

bool shutDownApp()
{
    stopWaitersAndTransfers();
    VoxlAppDelegate::shutDown();
    CallingObject::shutDown();
    // A roster fetch still running past its time would use the settings store and the database while
    // the static objects are destroyed under it: the caller then leaves without destroying them.
    const bool rosterEnded = stopRosterAndUploads(kWorkerExitWaitMs);
    stopContactsServices();
    const bool workersEnded = platform::SerialQueue::joinRetired(kWorkerExitWaitMs);
    platform::PropertyList::flush();
    return rosterEnded && workersEnded;
}

void storeSignInAccount(const QString &mobile, const QString &password)
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveName(mobile, password);
    settings->savePwd(password);
    settings->saveCountryCode(QStringLiteral("0086"));
}
