/*
 * Checks where a link takes the user, whichever way it arrives: passed directly to the delegate,
 * in a remote push, in a local notification or in the options the app was launched with.
 * LinkRouter works on a shell that is already up and compares the selected tab, the tab strip and
 * the recorded calls. LaunchFromNotification starts the delegate anew and checks that the target
 * is held back until registerSuccessed() has brought up the shell. Delayed screens are timed with
 * the hand-driven clock.
 */
#include <gtest/gtest.h>

#include "DelegateFixture.h"
#include "core/SessionHooks.h"
#include "core/StringCipher.h"
#include "core/UserInfoManager.h"
#include "shell/TabBarController.h"
#include "shell/TabBarPanel.h"
#include "platform/gui/AppLifecycle.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

using platform::AppLifecycle;

namespace {

// Hands over to the shell and puts it on tab 2, then records a "hideKeypad" entry when a keypad
// notification asks for hiding with animation. The tab controller and the strip are set separately
// because the cases check them separately.
class LinkRouter : public DelegateFixture
{
protected:
    void SetUp() override
    {
        DelegateFixture::SetUp();
        handOver();
        // Selecting the contacts tab compares the address book; not what these cases look at.
        ShellScreens::instance().compareContactsChange = nullptr;
        platform::NotificationCenter::defaultCenter()->addObserver(
            &context, QStringLiteral("nfHideKeypadView002"), [this](const platform::Notification &n) {
                const QVariantMap flags = n.object.toMap();
                // Both flags must be true; a request to show the keypad, or to hide it without
                // animation, leaves no entry.
                if (flags.value("visbleflag").toBool() && flags.value("aniflag").toBool())
                    record(QStringLiteral("hideKeypad"));
            });
        // Start every case from the group-talk tab so that each tab selection shows.
        app->tabBarController()->setSelectedIndex(2);
        app->tabBarController()->tabBarPanel()->SetCurSel(2);
    }

    int tab() const { return app->tabBarController()->selectedIndex(); }
    int strip() const { return app->tabBarController()->tabBarPanel()->GetCurSel(); }

    // Owns the keypad observer. As a member it lives as long as the fixture whose record() the
    // handler calls.
    QObject context;
};

// The version of the running build: an upgrade link that names it offers nothing new.
const QString kVersion = QStringLiteral(VOXLIN_BUNDLE_VERSION);

} // namespace

TEST_F(LinkRouter, LinksLeadToTheirTabsAndScreens)
{
    // The contact links carry the mobile number enciphered, so the expected plain number also
    // proves that the router deciphers it.
    const QString enciphered = cipher_encrypt_string(QStringLiteral("13800000002"));
    struct Case
    {
        QString link;
        // Expected of both the controller and the strip; 2, the starting tab, means that the link
        // moved nothing.
        int tab;
        QStringList calls;
    };
    const Case cases[] = {
        { "", 2, {} },
        { "ui://unknown", 2, {} },
        { "ui://bh?callto=13800000002", 0, { "call 13800000002" } },
        // The tab test spells "dail", the call test "dial".
        { "ui://dail?callto=13800000002", 0, {} },
        { "ui://dial?callto=13800000002", 2, {} },
        { "ui://dail ui://dial?callto=1 ui://bh?callto=2", 0, { "call 1 ui://bh?callto=2", "call 2" } },
        { "ui://lxr_lxrxq?userid=42&mobile=" + enciphered, 1, { "hideKeypad", "contact 13800000002" } },
        { "ui://lxr_lxrxq?userid=&mobile=" + enciphered, 1, { "hideKeypad" } },
        { "ui://lxr_lxrxq?userid=42", 1, { "hideKeypad" } },
        // Undecipherable text passes through and is not a dial string.
        { "ui://lxr_lxrxq?userid=42&mobile=abc", 1, { "hideKeypad" } },
        { "ui://lxr", 1, { "hideKeypad" } },
        { "ui://gd_tysz", 3, { "hideKeypad", "more goDialConfigView" } },
        { "ui://gd_anjysz", 3, { "hideKeypad", "more goKeytoneViewController" } },
        { "ui://gd_gywh", 3, { "hideKeypad", "more goAboutViewController" } },
        { "ui://gd_unknown", 3, { "hideKeypad" } },
        { "x ui://gd_tysz", 3, { "hideKeypad" } },
        { "goto://https://example.org/a?b=1", 2, { "open https://example.org/a?b=1" } },
        { "see goto://http://example.org/goto://x", 2, { "open http://example.org/goto://x" } },
        { "goto://tel:10086", 2, { "open tel:10086" } },
        // Only web pages and phone numbers go to the desktop.
        { "goto://file:///etc/passwd", 2, {} },
        { "goto://javascript:alert(1)", 2, {} },
        { "goto://sms:10086", 2, {} },
        { "ui://app_upgrade?v=" + kVersion + "&f=https%253A%252F%252Fexample.org%252Fv.tar", 2, {} },
        { "ui://app_upgrade?v=9.9.9&f=https%253A%252F%252Fexample.org%252Fv.tar", 2,
            { "open https://example.org/v.tar" } },
        { "ui://app_upgrade?f=https%253A%252F%252Fexample.org%252Fv.tar", 2,
            { "open https://example.org/v.tar" } },
        { "ui://app_upgrade?v=0.1&f=file%253A%252F%252F%252Fetc", 2, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        // A link leaves the shell on its own tab, so both are put back; otherwise a link that does
        // nothing would seem to lead where the previous one went.
        app->tabBarController()->setSelectedIndex(2);
        app->tabBarController()->tabBarPanel()->SetCurSel(2);
        app->pushViewControllerByUrl(c.link);
        EXPECT_EQ(tab(), c.tab);
        EXPECT_EQ(strip(), c.tab);
        EXPECT_EQ(takeCalls(), c.calls);
    }
}

// The two flags run opposite ways. Another version sets UpdateNewIcon to 1 and puts RedDotIcon
// back to 0, the value that lets the dot show; the running version leaves RedDotIcon at the 1
// saved here.
TEST_F(LinkRouter, UpgradeLinkMarksTheUpgradeRowOnlyForAnotherVersion)
{
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveRedDotIcon(1);
    app->pushViewControllerByUrl("ui://app_upgrade?v=" + kVersion + "&f=x");
    EXPECT_EQ(settings->getUpdateNewIcon(), 0);
    EXPECT_EQ(settings->getRedDotIcon(), 1);
    app->pushViewControllerByUrl(QStringLiteral("ui://app_upgrade?v=2.0.0&f=https%3A%2F%2Fexample.org"));
    EXPECT_EQ(settings->getUpdateNewIcon(), 1);
    EXPECT_EQ(settings->getRedDotIcon(), 0);
}

TEST_F(LinkRouter, PushedLinksAreFollowedOnlyWhenOpenedFromTheBackground)
{
    // The link sits in "href" inside "my_push"; the "aps" part holds the text for display and
    // plays no part in routing.
    const QVariantMap payload {
        { "aps", QVariantMap { { "alert", "hi" } } },
        { "my_push", QVariantMap { { "href", "ui://bh?callto=10086" } } },
    };
    AppLifecycle::instance()->setState(AppLifecycle::State::Active);
    // Drops the calls made by the state change, so that an empty record means the push was
    // ignored.
    takeCalls();
    app->didReceiveRemoteNotification(payload);
    EXPECT_TRUE(takeCalls().isEmpty());

    AppLifecycle::instance()->setState(AppLifecycle::State::Background);
    takeCalls();
    app->didReceiveRemoteNotification(payload);
    EXPECT_EQ(takeCalls(), QStringList { QStringLiteral("call 10086") });

    // The app is still in the background, so the state is not what stops these two: the first link
    // has a scheme that is not opened, the second payload has no link at all.
    app->didReceiveRemoteNotification(
        { { "my_push", QVariantMap { { "href", "goto://ftp://example.org/x" } } } });
    app->didReceiveRemoteNotification({ { "my_push", QVariantMap { { "title", "no link" } } } });
    EXPECT_EQ(takeCalls(), QStringList());
}

TEST_F(LinkRouter, LocalNotificationsRouteByCommand)
{
    struct Case
    {
        QString action;
        QString cmd;
        QString url;
        int tab;
        QStringList calls;
    };
    // Of these rows, only "显示" with missed_call follows the url. A missed group call goes to tab 2
    // and ignores the url, friend_birthday does nothing yet because its screen comes after a
    // delay, and "查看" is not acted on even for missed_call.
    const Case cases[] = {
        { "显示", "missed_call", "ui://bh?callto=10010", 0, { "call 10010" } },
        { "显示", "group_missed_call", "ui://bh?callto=10010", 2, {} },
        { "显示", "friend_birthday", "ui://bh?callto=10010", 1, {} },
        { "查看", "missed_call", "ui://bh?callto=10010", 1, {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd.toStdString() + " " + c.action.toStdString());
        // Starts from tab 1, not 2, so that the move to the group tab shows as a change.
        app->tabBarController()->setSelectedIndex(1);
        app->tabBarController()->tabBarPanel()->SetCurSel(1);
        notifier.open({ "n1", "text", c.action, {}, { { "cmd", c.cmd }, { "url", c.url } } });
        EXPECT_EQ(tab(), c.tab);
        EXPECT_EQ(takeCalls(), c.calls);
    }
}

TEST_F(LinkRouter, FriendBirthdayOpensTheFriendListOnceTwoSecondsLater)
{
    int made = 0;
    ShellScreens::instance().friendListViewController = [&] {
        ++made;
        return new ViewController(QStringLiteral("FriendListViewController"));
    };
    const platform::LocalNotification birthday { "b", "生日", "显示", {},
        { { "cmd", "friend_birthday" }, { "url", "ui://friendlist" } } };
    // Opening it again restarts the wait. The first opening would be due at 2000 ms; the second,
    // at 1500, moves that to 3500. At 3499 ms nothing has been made, and the next millisecond
    // makes the one list.
    notifier.open(birthday);
    clock.advance(1500);
    notifier.open(birthday);
    clock.advance(1999);
    EXPECT_EQ(made, 0);
    clock.advance(1);
    EXPECT_EQ(made, 1);
    // The list is pushed onto the stack of the tab that is showing, so the selected tab's
    // navigation controller is the one to look at.
    auto *nav = app->tabBarController()->viewControllers().at(app->tabBarController()->selectedIndex());
    EXPECT_EQ(nav->topViewController()->nibName(), QStringLiteral("FriendListViewController"));

    // Already on top: nothing more is pushed.
    notifier.open(birthday);
    // The full delay passes again, so it is the check of the top screen, not a pending timer, that
    // prevents a second list.
    clock.advance(2000);
    EXPECT_EQ(made, 1);
}

namespace {

// Started for a notification: the same delegate launched again with launch options.
class LaunchFromNotification : public DelegateFixture
{
protected:
    // Shuts the old delegate down and fetches the new one, so app has to be assigned again before
    // it is used. The calls made on the way are dropped. The ASSERT in here ends this helper only,
    // and the calling test runs on after a failure.
    void relaunch(const VoxlAppDelegate::LaunchOptions &options)
    {
        VoxlAppDelegate::shutDown();
        app = VoxlAppDelegate::sharedInstance();
        takeCalls();
        ASSERT_TRUE(app->didFinishLaunching(options));
    }
    // What the launch routed: links opened and overlays shown, without the lifecycle's own calls.
    QStringList routed()
    {
        // takeCalls() empties the whole record, so entries filtered out here are lost. A test that
        // wants other calls, such as the "more ..." ones, has to read takeCalls() itself in place
        // of this.
        QStringList kept;
        for (const QString &call : takeCalls()) {
            if (call.startsWith(u"open ") || call == u"birthdayTips")
                kept << call;
        }
        return kept;
    }
};

} // namespace

// What the app was started for waits for the signed-in shell: shown over the login screen, the tab
// shell built at the hand-over would cover it.
TEST_F(LaunchFromNotification, AnOpenedPushOrNotificationRoutesOnceTheShellIsUp)
{
    int friendLists = 0;
    ShellScreens::instance().friendListViewController = [&] {
        ++friendLists;
        return new ViewController(QStringLiteral("FriendListViewController"));
    };
    SessionHooks::instance().showFriendBirthdayTips = recorder("birthdayTips");
    auto *defaults = platform::UserDefaults::standard();

    // A push the user opened: its link is followed, as the app is not yet active.
    relaunch({ { { "my_push", QVariantMap { { "href", "goto://https://example.org/launch" } } } }, {} });
    EXPECT_EQ(routed(), QStringList());
    app->registerSuccessed();
    EXPECT_EQ(routed(), QStringList { QStringLiteral("open https://example.org/launch") });
    relaunch({ { { "aps", QVariantMap { { "alert", "no link" } } } }, {} });
    app->registerSuccessed();
    EXPECT_EQ(routed(), QStringList());
    // A screen link opens its screen in the tab shell, though the window is in front by then.
    relaunch({ { { "my_push", QVariantMap { { "href", "ui://gd_gywh" } } } }, {} });
    app->registerSuccessed();
    EXPECT_TRUE(takeCalls().contains(QStringLiteral("more goAboutViewController")));

    // The app's own notification: the friend list two seconds later, on the tab shown.
    relaunch({ {}, { { "cmd", "friend_birthday" }, { "url", "ui://friendlist" } } });
    // A launch from the birthday notification sets its own flag and not MsgReceivedShowBirAnima,
    // the one that requests a greeting on the next return to the foreground.
    EXPECT_EQ(defaults->value("MsgReceivedShowBirAnima").toInt(), 0);
    EXPECT_EQ(defaults->value("LocalNotificationShowBirAnima").toInt(), 1);
    // Far more than the two seconds go by without a shell and must not count: the delay starts at
    // registerSuccessed(), so the list appears 2000 ms after that.
    clock.advance(5000);
    EXPECT_EQ(friendLists, 0) << "no shell yet";
    app->registerSuccessed();
    clock.advance(1999);
    EXPECT_EQ(friendLists, 0);
    clock.advance(1);
    ASSERT_EQ(friendLists, 1);
    auto *tabs = app->tabBarController();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->viewControllers().at(tabs->selectedIndex())->topViewController()->nibName(),
              QStringLiteral("FriendListViewController"));

    // A birthday greeting shows its overlay in the shell, unless one is playing already.
    defaults->setValue("BirthdayIsPlaying", 0);
    relaunch({ {}, { { "cmd", "happy_birthday" } } });
    EXPECT_EQ(routed(), QStringList());
    app->registerSuccessed();
    EXPECT_EQ(routed(), QStringList { QStringLiteral("birthdayTips") });
    relaunch({ {}, { { "cmd", "happy_birthday" } } });
    app->registerSuccessed();
    EXPECT_EQ(routed(), QStringList()) << "the first overlay is still playing";
}

TEST_F(LaunchFromNotification, OpeningANotificationBringsTheWindowUp)
{
    handOver();
    // Minimised on purpose, so that the visible window below has to be the work of the opened
    // notification.
    app->window()->showMinimized();
    notifier.open({ "n1", "text", "显示", {}, { { "cmd", "missed_call" }, { "url", "ui://gd_gywh" } } });
    EXPECT_FALSE(app->window()->isMinimized());
    EXPECT_TRUE(app->window()->isVisible());
    // No "hideKeypad" entry as in the LinkRouter cases, because this fixture installs no keypad
    // observer.
    EXPECT_EQ(takeCalls(), QStringList { QStringLiteral("more goAboutViewController") });
}
