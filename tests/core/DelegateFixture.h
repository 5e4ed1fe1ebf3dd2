#pragma once

// A launched application delegate whose later features are recorders: every call the lifecycle and
// the link router make into them is appended to calls, and links handed to the desktop to opened.
#include <gtest/gtest.h>

#include <QStringList>

#include <mutex>

#include "core/SessionHooks.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/gui/Notifier.h"
#include "platform/TimerSource.h"

class DelegateFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::TimerSource::setInstance(&clock);
        platform::Notifier::setInstance(&notifier);
        platform::setDesktopUrlOpener([this](const QUrl &url) {
            record(QStringLiteral("open ") + url.toString());
            return true;
        });
        auto &s = AppServices::instance();
        s.sipEnterBackground = recorder("sipEnterBackground");
        s.sipEnterForeground = recorder("sipEnterForeground");
        s.sipBecomeActive = recorder("sipBecomeActive");
        s.sipUninit = recorder("sipUninit");
        s.logoutCurrentCount = recorder("logoutCurrentCount");
        s.cancelTheInComingNotification = recorder("cancelIncoming");
        s.onAutoAccept = recorder("onAutoAccept");
        s.acceptGroupChat = recorder("acceptGroupChat");
        s.onAutoRefuse = recorder("onAutoRefuse");
        s.refuseGroupChat = recorder("refuseGroupChat");
        s.refreshContactInfo = recorder("refreshContactInfo");
        s.stopP2pCallSound = recorder("stopP2pCallSound");
        SessionHooks::instance().sipLogout = recorder("sipLogout");
        auto &screens = ShellScreens::instance();
        screens.startCall = [this](const QString &n) { record(QStringLiteral("call ") + n); };
        screens.openMorePage = [this](const QString &op) { record(QStringLiteral("more ") + op); };
        screens.openFriendContactByNumber = [this](const QString &n) {
            record(QStringLiteral("contact ") + n);
            return true;
        };
        screens.compareContactsChange = recorder("compareContactsChange");
        app = VoxlAppDelegate::sharedInstance();
        app->didFinishLaunching();
        // The tests drive the running state themselves, not the offscreen window's focus.
        platform::AppLifecycle::instance()->watchWindow(nullptr);
    }

    void TearDown() override
    {
        VoxlAppDelegate::shutDown();
        platform::setDesktopUrlOpener(nullptr);
        platform::Notifier::setInstance(nullptr);
        platform::TimerSource::setInstance(nullptr);
    }

    std::function<void()> recorder(const char *name)
    {
        return [this, name] { record(QString::fromLatin1(name)); };
    }
    void record(const QString &call)
    {
        std::lock_guard lock(mutex);
        calls.append(call);
    }
    QStringList takeCalls()
    {
        std::lock_guard lock(mutex);
        return std::exchange(calls, {});
    }
    // Signs in as far as the shell: the tab bar is the root and the background data exists.
    void handOver()
    {
        app->registerSuccessed();
        clock.advance(1000);
        takeCalls();
    }

    platform::ManualTimerSource clock;
    platform::RecordingNotifier notifier;
    VoxlAppDelegate *app = nullptr;
    std::mutex mutex;
    QStringList calls;
};
