/*
 * Takes the app from launch to a signed-in shell and keeps one shared delegate for the process.
 * didFinishLaunching builds the window, roots it at the login entry screen and installs the
 * handlers; registerSuccessed later swaps in the tab shell, runs the steps that waited for it and
 * starts two timers. The first timer reaches initBackgroundData, which makes the long-lived
 * services on its first run and signs in to SIP on every run. A login reported before that point
 * is remembered under m_loginMutex and finished there, so its work finds the services made. Share
 * texts are fetched on a serial queue and stored on the main thread.
 */
#include "shell/VoxlAppDelegate.h"
#include "platform/ShareService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QVBoxLayout>

#include <mutex>
#include <utility>

#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/FileLoger.h"
#include "core/MyLog.h"
#include "core/SessionHooks.h"
#include "core/UserInfoManager.h"
#include "core/UserSession.h"
#include "core/WebApiEndpoints.h"
#include "core/WebApiHooks.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "platform/Analytics.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/gui/ImageCache.h"
#include "platform/NetworkMonitor.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "ui/Image.h"
#include "ui/NavigationStack.h"
#include "ui/DoubleClickGuard.h"
#include "ui/PlainTextLabels.h"

std::atomic<unsigned char> networkReachableFlag{1};

namespace {

// Both delays count from the hand-over, so initBackgroundData (100 ms) is due well before the tab
// shell's refresh (1000 ms), and registerSuccessed returns before either runs.
constexpr int kInitBackgroundDelayMs = 100;
constexpr int kReloginRefreshDelayMs = 1000;

// Guards creating and deleting the instance, not the use of the pointer that sharedInstance()
// returns: a caller that keeps it must not use it after shutDown().
std::mutex g_instanceMutex;
// Not a static owner: its destructor would run among the static destructors, after singletons it
// reaches (the notifier, the telephony hooks) may already be gone, and write into freed memory. The
// app ends the delegate on quit (shutDown) while all of them still live.
VoxlAppDelegate *g_instance = nullptr;

// A fixed key of the analytics service (24 hexadecimal digits) and the channel the app reports.
const QString kAnalyticsKey = QStringLiteral("5f3c2a9e7b1d4c6a8e0f2b4d");

} // namespace

VoxlAppDelegate *VoxlAppDelegate::sharedInstance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance)
        g_instance = new VoxlAppDelegate;
    return g_instance;
}

// The mutex stays locked while the destructor runs and is not recursive, so nothing the destructor
// reaches may call sharedInstance(). A second call deletes null, which does nothing.
void VoxlAppDelegate::shutDown()
{
    std::lock_guard lock(g_instanceMutex);
    delete std::exchange(g_instance, nullptr);
}

VoxlAppDelegate::~VoxlAppDelegate()
{
    // The callbacks below captured a bare this, so they are taken back before any member goes; one
    // firing later would run on a destroyed delegate.
    removeHardKeyVolumeListener();
    platform::Telephony::instance()->setCallEventHandler(nullptr);
    platform::AppLifecycle::instance()->setListener({});
    platform::Notifier::instance()->setOpenedHandler(nullptr);
    platform::ShareService::setOpenUrlHandler(nullptr);
    WebApiHooks::instance().presentLoginController = nullptr;
    m_friendListTimer.cancel();
    m_initTimer.cancel();
    m_refreshTimer.cancel();
    // The shell is deleted while the window and the other members still exist. m_window is the
    // first member declared and so the last destroyed, and it takes its remaining children with
    // it, the entry screen's stack among them.
    delete m_tabBarController.data();
    // Once in the window, the window owns the theme-update view.
    if (m_loginThemeUpdateView && !m_loginThemeUpdateView->parentWidget())
        delete m_loginThemeUpdateView.data();
    m_delegateQueue.reset();
}

bool VoxlAppDelegate::didFinishLaunching(const LaunchOptions &options)
{
    // Names, signatures and pushed texts reach labels all over the app: none is read as markup.
    PlainTextLabels::install();
    doubleclickguard::install();
    m_window = std::make_unique<QWidget>();
    m_window->setWindowTitle(QStringLiteral("Voxlin"));
    // The phone-sized screen every view is laid out in.
    m_window->setFixedSize(320, 568);
    auto *layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);

    // The flag starts at 1, so only the unreachable case needs writing. The notifier is started
    // later, in initBackgroundData; this one check gives the flag its value for the login screen.
    if (!platform::NetworkMonitor::instance()->isReachable())
        networkReachableFlag = 0;

    auto *center = platform::NotificationCenter::defaultCenter();
    center->addObserver(this, QStringLiteral("kNetworkReachabilityChangedNotification"),
                        [this](const platform::Notification &n) { reachabilityChanged(n.object.toInt()); });
    // Posted by the account screens, possibly off the user-interface thread.
    center->addObserver(this, QStringLiteral("loginCheckThemeNeedUpdateNotification"),
                        [this](const platform::Notification &) {
                            // With this as context the call runs inline on the delegate's thread
                            // and is queued from another one, and a queued call is dropped if the
                            // delegate is destroyed first. That is why m_loginThemeUpdateMade
                            // needs no lock.
                            QMetaObject::invokeMethod(this, [this] { loginThemeNeedUpdate(); });
                        });

    // Downloads of pictures carry the app's own User-Agent line, like every other request.
    platform::ImageCache::sharedInstance()->setUserAgent(user_agent_string());
    AppServices::instance().sipInit();
    DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    AppServices::instance().createHomeLocationLookup();

    ViewController *entry = ShellScreens::build(
        ShellScreens::instance().loginEntryViewController, QStringLiteral("LoginEntryViewController"));
    m_entryViewController = entry;
    auto *nav = new NavigationStack(entry);
    nav->navigationBar()->setBackgroundImage(Image::imageNamed(QStringLiteral("public_nav_bg_64.png")));
    nav->setNavigationBarHidden(true);
    setRoot(nav);
    // Needs m_window to exist already, because the lifecycle watcher is given that pointer.
    installPlatformHandlers();
    // What the hand-over set off for one account (its profile refresh, a notice's friend list) does not
    // run in the next account's session.
    UserSession::instance().addHolder(
        this,
        [this] {
            m_refreshTimer.cancel();
            m_friendListTimer.cancel();
        },
        nullptr);
    m_window->show();

    // Written at every launch, so a choice stored under this key in an earlier run does not carry
    // over.
    platform::UserDefaults::standard()->setValue(QStringLiteral("PULL_DOWN_LAST_SELECT"), QStringLiteral("全部联系人"));
    platform::UserDefaults::standard()->synchronize();
    // On a first launch the tab shell does not exist yet, so both calls only queue their step;
    // with both payloads present, the remote one's step runs first.
    if (!options.remoteNotification.isEmpty())
        launchedFromRemoteNotification(options.remoteNotification);
    if (!options.localNotification.isEmpty())
        launchedFromLocalNotification(options.localNotification);
    return true;
}

// Follows only a payload shaped like {"my_push": {"href": "..."}}. A missing or differently typed
// "my_push" becomes an empty map, which has no "href", and the launch goes on as usual.
void VoxlAppDelegate::launchedFromRemoteNotification(const QVariantMap &payload)
{
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("远推：==============（离线）"));
    const QVariantMap myPush = payload.value(QStringLiteral("my_push")).toMap();
    if (!myPush.contains(QStringLiteral("href")))
        return;
    // A launching app is not in front yet: the user opened the push to start it, so the link is
    // followed (the test of a running app, which ignores a push while in front, does not apply).
    whenShellIsUp([this, href = myPush.value(QStringLiteral("href")).toString()] { pushViewControllerByUrl(href); });
}

void VoxlAppDelegate::launchedFromLocalNotification(const QVariantMap &userInfo)
{
    auto *defaults = platform::UserDefaults::standard();
    // This pair of values keeps applicationWillEnterForeground from showing the same greeting: it
    // wants the first at 1 and the second at anything but 1.
    defaults->setValue(QStringLiteral("MsgReceivedShowBirAnima"), 0);
    defaults->setValue(QStringLiteral("LocalNotificationShowBirAnima"), 1);
    defaults->synchronize();
    const QString url = userInfo.value(QStringLiteral("url")).toString();
    const QString cmd = userInfo.value(QStringLiteral("cmd")).toString();
    whenShellIsUp([this, url, cmd] {
        if (cmd == u"happy_birthday") {
            // Tested when the step runs rather than when it is queued, since a greeting may have
            // started while the login screen was up.
            if (platform::UserDefaults::standard()->value(QStringLiteral("BirthdayIsPlaying")).toInt() != 1)
                showBirthdayTips();
        } else {
            pushLocalNotificationViewControllerByUrl(url);
        }
    });
}

// registerSuccessed creates the controller before making it the root, so both are tested. Queued
// steps may capture a bare this because the vector holding them is a member and dies with the
// delegate.
void VoxlAppDelegate::whenShellIsUp(std::function<void()> step)
{
    // The login screen is the window's root until the hand-over: a screen pushed or shown over it now
    // would be covered by the tab shell.
    if (m_tabBarController && m_root == m_tabBarController)
        step();
    else
        m_afterHandOver.push_back(std::move(step));
}

void VoxlAppDelegate::loginThemeNeedUpdate()
{
    // A later login in the same process checks nothing.
    if (m_loginThemeUpdateMade)
        return;
    // Set before the factory runs, so a nested call cannot make a second view. It also stays set
    // when no factory is installed, and later notifications then do nothing.
    m_loginThemeUpdateMade = true;
    if (const auto &make = AppServices::instance().makeLoginThemeUpdateView)
        m_loginThemeUpdateView = make(m_window.get());
}

// Swaps the widget that fills the window. The old root is only taken out of the layout and hidden;
// it stays a child of the window, so the entry screen outlives the hand-over. setParent hides a
// widget, hence the show() at the end.
void VoxlAppDelegate::setRoot(QWidget *root)
{
    if (m_root == root)
        return;
    auto *layout = m_window->layout();
    if (m_root) {
        layout->removeWidget(m_root);
        m_root->hide();
    }
    m_root = root;
    root->setParent(m_window.get());
    layout->addWidget(root);
    root->show();
}

TabBarController *VoxlAppDelegate::tabBarController() const
{
    return m_tabBarController;
}

ViewController *VoxlAppDelegate::entryViewController() const
{
    return m_entryViewController;
}

// Gives the stack of tab 0 whichever tab is selected, and null until the shell has been built.
NavigationStack *VoxlAppDelegate::getTabBarCurrentController() const
{
    return m_tabBarController ? m_tabBarController->tabStack(0) : nullptr;
}

// Runs after each successful login, not just the first: an existing tab shell is reused, and
// setRoot returns early when it is already the root.
void VoxlAppDelegate::registerSuccessed()
{
    auto &services = AppServices::instance();
    // The flag has to be read before it is cleared below: it marks a login that follows a rejected
    // password, where a screen presented over the first tab must be dismissed.
    if (services.getPasswordErrorReLoginFlag()) {
        if (NavigationStack *current = getTabBarCurrentController())
            current->dismissViewController();
    }
    SessionHooks::instance().setPasswordErrorReLoginFlag(false);

    if (!m_tabBarController) {
        m_tabBarController = new TabBarController;
        m_tabBarController->loadViewIfNeeded();
    }
    setRoot(m_tabBarController);

    auto *settings = UserInfoManager::sharedInstance();
    if (settings->getLoginStatus() && !settings->hidePreViewGuide()) {
        // Stored before the tour is made, so the tour is offered once even if the factory returns
        // null.
        settings->saveHidePreViewGuide(true);
        if (ViewController *tour = services.makeFeatureTour()) {
            tour->setParent(m_window.get());
            // The tour lies outside the layout, so it is sized by hand to the whole window and
            // raised above the root that was just shown.
            tour->setGeometry(m_window->rect());
            tour->show();
            tour->raise();
        }
    }
    // The list is moved out first, leaving the member empty: a step that calls whenShellIsUp
    // cannot change the vector being walked, and a later login does not repeat these steps.
    for (auto &step : std::exchange(m_afterHandOver, {}))
        step();
    m_initTimer.start(kInitBackgroundDelayMs, [this] { initBackgroundData(); });
    m_refreshTimer.start(kReloginRefreshDelayMs, [this] {
        if (m_tabBarController)
            m_tabBarController->reloginSuccessRefresh();
    });
}

// Runs after every hand-over. The guarded block is done once per process; the SIP login and
// activation below it are repeated for each login.
void VoxlAppDelegate::initBackgroundData()
{
    auto &services = AppServices::instance();
    if (!m_backgroundServicesMade) {
        m_backgroundServicesMade = true;
        platform::NetworkMonitor::instance()->startNotifier();
        services.upgrade();
        initAppData();
        platform::Analytics::instance()->start(kAnalyticsKey, 0, QStringLiteral("App Store"));
        setStartCount();
        services.addEventLogin();
        // Must come before shareContent(), which returns without fetching when there is no queue.
        m_delegateQueue = std::make_unique<platform::SerialQueue>(QStringLiteral("voxlin.delegate"));
        shareContent();
        FileLoger::share();
        registerCallCenterEvent();
        addHardKeyVolumeListener();
    }
    services.sipLogin();
    services.sipBecomeActive();
    bool loginWaiting = false;
    {
        // Raising the flag and taking the pending mark under one lock means a login from another
        // thread either leaves its mark in time to be taken here or sees the flag and does the
        // work itself. None is lost or done twice.
        std::lock_guard lock(m_loginMutex);
        m_isInitBackgroundDataed = true;
        loginWaiting = std::exchange(m_loginPending, false);
    }
    // Called after the lock is released, so a loginSuccessed on another thread does not wait for
    // this work.
    if (loginWaiting)
        loginSuccessedDelay();
}

void VoxlAppDelegate::initAppData()
{
    auto &services = AppServices::instance();
    services.createSystemCallLog();
    services.createAddressBook();
    services.createFriendRoster();
    services.markUserAsVip();
}

void VoxlAppDelegate::setStartCount()
{
    // initBackgroundData calls this in its once-per-process block, so a launch that never gets
    // past login is not counted there. A stored 4 becomes 5.
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveStartCount(settings->getStartCount() + 1);
}

void VoxlAppDelegate::loginSuccessed()
{
    {
        // The flag is atomic for its other readers, but the test and the pending mark must be one
        // step; without the lock initBackgroundData could finish between them and the mark would
        // stay unserved.
        std::lock_guard lock(m_loginMutex);
        if (!m_isInitBackgroundDataed) {
            // initBackgroundData does it; asked twice before then, it is still done once.
            m_loginPending = true;
            return;
        }
    }
    loginSuccessedDelay();
}

// Runs on whichever thread called loginSuccessed, or on the GUI thread from initBackgroundData, so
// it must not touch widgets directly.
void VoxlAppDelegate::loginSuccessedDelay()
{
    auto &services = AppServices::instance();
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("loginSuccessed"));
    services.uploadContact();
    // The account's database, then everything kept of the account loads from it (on the GUI thread:
    // the sign-in may be reported from a worker).
    UserSession::instance().beginAsync();
    services.loadRosterWhenInit();
    services.getAllRostersAgainFromServer();
}

// The request runs on the serial queue, so the GUI thread does not wait for it. The job carries a
// QPointer that is tested only back on the main thread, where the delegate is deleted, so the test
// cannot race with the deletion. A failed fetch leaves the stored texts as they were.
void VoxlAppDelegate::shareContent()
{
    if (!m_delegateQueue)
        return;
    QPointer<VoxlAppDelegate> self(this);
    m_delegateQueue->async([self] {
        QString reply;
        if (!fetchShareContent(&reply))
            return;
        platform::dispatch_main_async([self, reply] {
            if (self)
                self->applyShareContent(reply);
        });
    });
}

// Text that is not a JSON object parses to an empty map and changes nothing. A group missing from
// the reply keeps its stored values, but a field missing from a present group is stored as empty:
// {"sms": {"body": "hi"}} sets the message to "hi", empties the SMS link and leaves the other
// groups alone.
void VoxlAppDelegate::applyShareContent(const QString &reply)
{
    const QVariantMap root = QJsonDocument::fromJson(reply.toUtf8()).object().toVariantMap();
    if (root.isEmpty())
        return;
    auto *s = UserInfoManager::sharedInstance();
    auto group = [&root](const char *key) { return root.value(QString::fromLatin1(key)).toMap(); };
    auto text = [](const QVariantMap &m, const char *key) {
        const QVariant v = m.value(QString::fromLatin1(key));
        return v.isValid() ? v.toString() : QString();
    };
    if (const QVariantMap g = group("weixin"); !g.isEmpty()) {
        s->setWeiXinShareFriendTitle(text(g, "title"));
        s->setWeiXinShareMsg(text(g, "body"));
        s->setWeiXinSharedUrl(text(g, "url"));
        // Unlike the texts, an absent or empty app id does not overwrite the stored one; the same
        // holds for the moments group.
        if (!text(g, "appid").isEmpty())
            s->setShareWeiXinId(text(g, "appid"));
    }
    if (const QVariantMap g = group("weixin_moments"); !g.isEmpty()) {
        s->setWeiXinShareFriendQuanTitle(text(g, "title"));
        s->setWeiXinShareFriendQuanBody(text(g, "body"));
        s->setWeiXinShareFriendQuanUrl(text(g, "url"));
        if (!text(g, "appid").isEmpty())
            s->setShareWeiXinFriendCircleId(text(g, "appid"));
    }
    if (const QVariantMap g = group("qq"); !g.isEmpty()) {
        s->setqqBody(text(g, "body"));
        s->setqqTitle(text(g, "title"));
        s->setqqUrl(text(g, "url"));
        s->setqqUrlimg(text(g, "imgurl"));
    }
    if (const QVariantMap g = group("sms"); !g.isEmpty()) {
        s->setSmsSharedMsg(text(g, "body"));
        s->setSmsSharedUrl(text(g, "url"));
    }
    if (const QVariantMap g = group("sina_weibo"); !g.isEmpty())
        s->setSinaWeiboDic(g);
    if (const QVariantMap g = group("tencent_weibo"); !g.isEmpty())
        s->setTencentWeiboDic(g);
}

void VoxlAppDelegate::didRegisterForRemoteNotifications(const QByteArray &deviceToken)
{
    // The raw bytes are stored as lower-case hexadecimal, two digits each: 0x0A 0xFF becomes
    // "0aff".
    QString token = QString::fromLatin1(deviceToken.toHex());
    token.remove(u'<').remove(u'>').remove(u' ');
    UserInfoManager::sharedInstance()->setPushToken(token);
}

// Values other than 0, 1 and 2 leave the flag as it was. The observer passes the notification's
// object through toInt(), so an object that is no number arrives as 0 and counts as unreachable.
void VoxlAppDelegate::reachabilityChanged(int status)
{
    if (status == 1 || status == 2)
        networkReachableFlag = 1;
    else if (status == 0)
        networkReachableFlag = 0;
}
