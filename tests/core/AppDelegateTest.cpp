/*
 * Drives the app delegate from launch through login and hand-over, and counts its calls into the
 * service hooks. Launch leads to the entry screen, registerSuccessed() brings up the tab shell,
 * and 100 ms later the background data is set up, which also releases work left waiting by
 * loginSuccessed(). Time moves only through clock.advance(), so both sides of that delay can be
 * checked without sleeping.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/CommonHelpers.h"
#include "core/CurrentInstanceSlots.h"
#include "core/DBManager.h"
#include "core/UserInfoManager.h"
#include "shell/AppServices.h"
#include "shell/TabBarController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/TimerSource.h"
#include "platform/UserDefaults.h"
#include "support/TestUtil.h"

namespace {

// Counts the calls start-up makes into the later features.
class AppStart : public ::testing::Test
{
protected:
    // The clock goes in before a test first asks for the delegate, so the delays started there run
    // on it.
    void SetUp() override
    {
        platform::TimerSource::setInstance(&clock);
        auto &s = AppServices::instance();
        s.sipInit = [this] { ++sipInit; };
        s.sipLogin = [this] { ++sipLogin; };
        s.upgrade = [this] { ++upgrade; };
        s.createAddressBook = [this] { ++addressBooks; };
        s.loadRosterWhenInit = [this] { ++rosterLoads; };
    }
    // The delegate shuts down while the manual clock is still installed, and the clock is
    // uninstalled before the member behind it is destroyed.
    void TearDown() override
    {
        VoxlAppDelegate::shutDown();
        platform::TimerSource::setInstance(nullptr);
    }

    platform::ManualTimerSource clock;
    int sipInit = 0, sipLogin = 0, upgrade = 0, addressBooks = 0;
    // Atomic because a worker thread can run this hook itself once the background data exists.
    std::atomic<int> rosterLoads{0};
};

} // namespace

TEST_F(AppStart, LaunchWithoutAccountShowsTheEntryScreenOnly)
{
    auto *app = VoxlAppDelegate::sharedInstance();
    ASSERT_TRUE(app->didFinishLaunching());
    // Well past the 100 ms delay, so a zero sipLogin means no login was scheduled, not that one is
    // still due.
    clock.advance(2000);
    EXPECT_EQ(sipInit, 1);
    EXPECT_EQ(sipLogin, 0);
    EXPECT_EQ(app->tabBarController(), nullptr);
    EXPECT_NE(app->entryViewController(), nullptr);
    EXPECT_EQ(app->window()->size(), QSize(320, 568));
    EXPECT_EQ(platform::UserDefaults::standard()->value("PULL_DOWN_LAST_SELECT").toString(), QStringLiteral("全部联系人"));
    EXPECT_EQ(DBManager::dbManagerDefault()->dataBasePath(), user_db_path());
}

TEST_F(AppStart, HandOversReuseTheShellAndMakeServicesOnce)
{
    auto *app = VoxlAppDelegate::sharedInstance();
    app->didFinishLaunching();
    app->registerSuccessed();
    TabBarController *shell = app->tabBarController();
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(sipLogin, 0);  // background data waits 0.1 s
    clock.advance(100);
    EXPECT_EQ(sipLogin, 1);
    EXPECT_TRUE(app->isInitBackgroundDataed());

    // A second hand-over repeats the SIP login but keeps the shell, the upgrade check, the address
    // book and the start count from the first.
    app->registerSuccessed();  // a re-login
    clock.advance(1000);
    EXPECT_EQ(app->tabBarController(), shell);
    EXPECT_EQ(sipLogin, 2);
    EXPECT_EQ(upgrade, 1);
    EXPECT_EQ(addressBooks, 1);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getStartCount(), 1);
    EXPECT_EQ(app->getTabBarCurrentController(), shell->viewControllers().first());
}

TEST_F(AppStart, LoginSuccessedOnTheMainThreadWaitsForTheBackgroundData)
{
    auto *app = VoxlAppDelegate::sharedInstance();
    app->didFinishLaunching();
    app->loginSuccessed();
    clock.advance(500);
    EXPECT_EQ(rosterLoads, 0);
    app->registerSuccessed();
    // The delay counts from registerSuccessed(), not from launch: 99 ms is one short of it.
    clock.advance(99);
    EXPECT_EQ(rosterLoads, 0);
    clock.advance(1);  // the background data, and the waiting work right with it
    EXPECT_EQ(rosterLoads, 1);
    clock.advance(1000);
    EXPECT_EQ(rosterLoads, 1);
}

TEST_F(AppStart, LoginSuccessedOnAWorkerThreadReturnsAtOnceAndTheWorkRunsWithTheBackgroundData)
{
    auto *app = VoxlAppDelegate::sharedInstance();
    app->didFinishLaunching();
    // Twice before the hand-over, from another thread: neither call waits, the work is done once.
    std::thread worker([app] {
        app->loginSuccessed();
        app->loginSuccessed();
    });
    // The clock stands still during the join, so a loginSuccessed() that waited for the background
    // data would hang here.
    worker.join();
    EXPECT_EQ(rosterLoads, 0);
    app->registerSuccessed();
    clock.advance(100);
    EXPECT_EQ(rosterLoads, 1);
    // Once the data exists, a later login's work runs at once on the thread that reports it.
    std::thread again([app] { app->loginSuccessed(); });
    again.join();
    EXPECT_EQ(rosterLoads, 2);
}

TEST_F(AppStart, PushTokenIsStoredAsBareHexDigits)
{
    // Three bytes give six lowercase digits, keeping the leading zero of 0a.
    VoxlAppDelegate::sharedInstance()->didRegisterForRemoteNotifications(QByteArray::fromHex("0a1bff"));
    EXPECT_EQ(UserInfoManager::sharedInstance()->getPushToken(), QStringLiteral("0a1bff"));
}
