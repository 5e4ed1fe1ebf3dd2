#pragma once

#include <QObject>
#include <QUrl>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/gui/Notifier.h"
#include "platform/gui/Telephony.h"
#include "platform/TimerSource.h"
#include "ui/AlertView.h"

class NavigationStack;
class TabBarController;
class ViewController;

// Whether the internet route is reachable: 1 at start, kept current from the network monitor; screens
// read it before network work.
extern std::atomic<unsigned char> networkReachableFlag;

// The one receiver of the app's lifecycle: it builds the window with the signed-out entry screen, hands
// over to the four-tab shell after login, and sets up the long-lived services once per process.
// GUI-only except where a method says otherwise.
class VoxlAppDelegate : public QObject, public AlertViewDelegate
{
    Q_OBJECT
public:
    static VoxlAppDelegate *sharedInstance();
    ~VoxlAppDelegate() override;

signals:
    void isBackgroundChanged(bool background, bool wasBackground);

public:
    // What the app was started for: the payload of a push the user opened ({"my_push": {"href": …}}),
    // or the user-info dictionary ({"cmd": …, "url": …}) of one of the app's own notifications.
    struct LaunchOptions
    {
        QVariantMap remoteNotification;
        QVariantMap localNotification;
    };
    bool didFinishLaunching(const LaunchOptions &options = {});

    // GUI thread.
    void registerSuccessed();
    void initBackgroundData();
    // Any thread, never blocks: does the after-login work at once on the calling thread when the
    // background data exists, else remembers it and does it on the GUI thread right after
    // initBackgroundData has made the data.
    void loginSuccessed();
    void shareContent();
    void didRegisterForRemoteNotifications(const QByteArray &deviceToken);
    void reachabilityChanged(int status);
    void setStartCount();
    // On "loginCheckThemeNeedUpdateNotification": makes the theme-update view, once per process.
    void loginThemeNeedUpdate();
    QWidget *loginThemeUpdateView() const { return m_loginThemeUpdateView; }

    QWidget *window() const { return m_window.get(); }
    TabBarController *tabBarController() const;
    ViewController *entryViewController() const;
    NavigationStack *getTabBarCurrentController() const;
    bool isInitBackgroundDataed() const { return m_isInitBackgroundDataed; }
    bool isBackground() const { return m_isBackground; }
    // Tells isBackgroundChanged when the value changes (screens reload on the return to the front).
    void setIsBackground(bool background);
    bool shouldListenerSystemCalling() const { return m_shouldListenerSystemCalling; }
    void setShouldListenerSystemCalling(bool armed) { m_shouldListenerSystemCalling = armed; }

    // Running state (VoxlAppDelegateLifecycle.cpp), all on the user-interface thread.
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationWillTerminate();
    void autoCallByLocalNotif();
    void groupChatAutoCallByLocalNotif();
    // The incoming-call notice's "拒绝": refuses the ringing call or group invitation it was for.
    void refuseByLocalNotif(const platform::LocalNotification &notification);
    // The cellular call watch, installed on the call centre; runs on the thread that reports the event.
    void registerCallCenterEvent();
    void cellularCallHandler(platform::Telephony::CallEvent event);
    int systemCallingState() const { return m_systemCallingState; }
    qint64 callingTick() const { return m_callingTick; }
    // The volume keys silence a ringing call; events closer than 800 ms to the last one acted on are ignored.
    void addHardKeyVolumeListener();
    void removeHardKeyVolumeListener();
    void volumeKeyListener();
    // Any thread: after the server rejected the stored password, clears it and shows the re-login alert
    // on the user-interface thread, waiting until it is up.
    void mainThreadPresentLoginController(const QString &userName);
    void mainThreadShowReloginAlertView();
    void alertViewClickedButtonAtIndex(AlertView *alert, int buttonIndex) override;
    // The contacts tab's birthday red dot, on "nfBirthdayRedDotNotification".
    void todayBirthdayForRedDot();

    // Notifications and links (VoxlAppDelegateRouting.cpp), all on the user-interface thread.
    void didReceiveRemoteNotification(const QVariantMap &payload);
    // The action the user chose on it; none: its main action.
    void didReceiveLocalNotification(
        const platform::LocalNotification &notification, const QString &action = QString());
    void pushViewControllerByUrl(const QString &url);
    void pushLocalNotificationViewControllerByUrl(const QString &url);
    void push2GroupTalkChat();
    void gotoFriendListView();
    void hideDialControllKeyboard();
    // Hands a link to the desktop only for the schemes that are safe to open from a pushed text.
    static bool openExternalLink(const QString &link);
    // A sharing client opened the app with its answer: "QQ…" links are QQ's, "WB…" Weibo's, anything
    // else WeChat's. True when the link was an answer.
    bool openURL(const QUrl &url);
    struct ShareResponse
    {
        enum class From { QQ, WeChat, Weibo };
        From from = From::WeChat;
        QString result; // QQ's result text
        int errorCode = -1; // WeChat's error code
    };
    void onResp(const ShareResponse &response);

    // GUI thread: ends the shared delegate and its windows (the app's exit path; a test's end); the next
    // sharedInstance() makes a new one.
    static void shutDown();

private:
    VoxlAppDelegate() = default;
    void setRoot(QWidget *root);
    void initAppData();
    void loginSuccessedDelay();
    void applyShareContent(const QString &reply);
    void installPlatformHandlers();
    void selectTab(int index);
    void popFeatureStacksToRoot();
    void showBirthdayTips();
    void launchedFromRemoteNotification(const QVariantMap &payload);
    void launchedFromLocalNotification(const QVariantMap &userInfo);
    // An opened notification brings the window to the front before it is routed.
    void bringWindowUp();
    // What the app was started for is shown in the signed-in shell: at once when it is up, else right
    // after the hand-over builds it.
    void whenShellIsUp(std::function<void()> step);

    std::unique_ptr<QWidget> m_window;
    QPointer<QWidget> m_root;
    QPointer<TabBarController> m_tabBarController;
    QPointer<ViewController> m_entryViewController;
    std::unique_ptr<platform::SerialQueue> m_delegateQueue;
    platform::CancellableTimer m_initTimer;
    platform::CancellableTimer m_refreshTimer;
    // Guards the hand-over between initBackgroundData and a loginSuccessed that came before it.
    std::mutex m_loginMutex;
    bool m_loginPending = false;
    std::atomic<bool> m_isInitBackgroundDataed{false};
    bool m_loginThemeUpdateMade = false;
    QPointer<QWidget> m_loginThemeUpdateView;
    bool m_backgroundServicesMade = false;
    bool m_isBackground = false;
    std::atomic<bool> m_shouldListenerSystemCalling{false};
    std::atomic<int> m_systemCallingState{0};
    std::atomic<qint64> m_callingTick{0};
    QPointer<AlertView> m_reloginAlert;
    platform::CancellableTimer m_friendListTimer;
    std::vector<std::function<void()>> m_afterHandOver;
};
