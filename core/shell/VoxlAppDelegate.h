#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

#include <atomic>
#include <memory>

#include "platform/Dispatch.h"
#include "platform/TimerSource.h"

class NavigationStack;
class TabBarController;
class ViewController;

// Whether the internet route is reachable: 1 at start, kept current from the network monitor; screens
// read it before network work.
extern std::atomic<unsigned char> networkReachableFlag;

// The one receiver of the app's lifecycle: it builds the window with the signed-out entry screen, hands
// over to the four-tab shell after login, and sets up the long-lived services once per process.
class VoxlAppDelegate : public QObject
{
    Q_OBJECT
public:
    static VoxlAppDelegate *sharedInstance();
    ~VoxlAppDelegate() override;

    struct LaunchOptions
    {
        QVariantMap remoteNotification;
        QVariantMap localNotification;
    };
    bool didFinishLaunching(const LaunchOptions &options = {});

    void registerSuccessed();
    void initBackgroundData();
    // Any thread: waits until the background data exists, then does the after-login work once.
    void loginSuccessed();
    void shareContent();
    void didRegisterForRemoteNotifications(const QByteArray &deviceToken);
    void reachabilityChanged(int status);
    void setStartCount();

    QWidget *window() const { return m_window.get(); }
    TabBarController *tabBarController() const;
    ViewController *entryViewController() const;
    NavigationStack *getTabBarCurrentController() const;
    bool isInitBackgroundDataed() const { return m_isInitBackgroundDataed; }
    bool isBackground() const { return m_isBackground; }
    void setIsBackground(bool background) { m_isBackground = background; }
    bool shouldListenerSystemCalling() const { return m_shouldListenerSystemCalling; }
    void setShouldListenerSystemCalling(bool armed) { m_shouldListenerSystemCalling = armed; }

    static void resetForTesting();

private:
    VoxlAppDelegate() = default;
    void setRoot(QWidget *root);
    void initAppData();
    void loginSuccessedDelay();
    void applyShareContent(const QString &reply);

    std::unique_ptr<QWidget> m_window;
    QPointer<QWidget> m_root;
    QPointer<TabBarController> m_tabBarController;
    QPointer<ViewController> m_entryViewController;
    std::unique_ptr<platform::SerialQueue> m_delegateQueue;
    platform::CancellableTimer m_initTimer;
    platform::CancellableTimer m_refreshTimer;
    platform::CancellableTimer m_loginRetryTimer;
    std::atomic<bool> m_isInitBackgroundDataed{false};
    bool m_backgroundServicesMade = false;
    bool m_isBackground = false;
    bool m_shouldListenerSystemCalling = false;
};
