// The start-up wiring of the executable, run against the local service in-process: the hooks it
// installs, the server configuration reaching the settings, the log-out after the re-login alert and
// the exit during an automatic sign-in.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QPushButton>

#include <QTcpServer>
#include <QTest>

#include <atomic>

#include "account/AccountScreens.h"
#include "account/LoginBaseViewController.h"
#include "account/LoginEntryViewController.h"
#include "account/ModifyPWDViewController.h"
#include "app/AppWiring.h"
#include "AppWiringFixture.h"
#include "calls/CallingObject.h"
#include "calls/CallingUIView.h"
#include "contacts/ContactInfoView.h"
#include "contacts/ContactUpload.h"
#include "contacts/ContactsList.h"
#include "core/SessionHooks.h"
#include "core/StringCipher.h"
#include "calls/PjSipObject.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/DeploymentConfig.h"
#include "core/HttpClient.h"
#include "core/UserInfoManager.h"
#include "core/WebApiHooks.h"
#include "shell/AppServices.h"
#include "shell/ShellScreens.h"
#include "shell/TabBarController.h"
#include "shell/VoxlAppDelegate.h"
#include "dialer/CallRecDB.h"
#include "friends/FriendList.h"
#include "friends/screens/FriendContactServices.h"
#include "friends/screens/RankViewController.h"
#include "grouptalk/GroupCallViewController.h"
#include "grouptalk/GroupMemberInfoView.h"
#include "grouptalk/GroupTalkDetialController.h"
#include "contacts/SelectContactsView.h"
#include "platform/gui/FakeAddressBookStore.h"
#include "friends/FriendBirthdayTipsView.h"
#include "friends/screens/MatchAddressbookView.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/Dispatch.h"
#include "platform/gui/Notifier.h"
#include "platform/SoundPlayer.h"
#include "platform/TimerSource.h"
#include "platform/UserDefaults.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "contacts/ContactHooks.h"
#include "contacts/ContactTipsView.h"
#include "settings/DialConfigView.h"
#include "settings/FriendRecommendView.h"
#include "settings/MoreViewController.h"
#include "settings/ShareViewController2.h"
#include "ui/AlertView.h"
#include "ui/ImageButton.h"
#include "ui/ZuAlertView.h"
#include "ui/NavigationStack.h"


// Every feature fills its hooks at start-up: the start-up log names none as unset.
TEST_F(AppWiring, NoHookStaysUnset)
{
    launch();
    EXPECT_EQ(Hooks::unsetNames().join(u'\n').toStdString(), std::string());
}

// The screens a group call pushes come from the app: the invite picker over friends, a member's
// detail and the group's detail without its editing controls.
TEST_F(AppWiring, AGroupCallPushesThePickerAndTheDetailsTheAppMakes)
{
    launch();
    const GroupCallViews &views = GroupCallViews::instance();
    ASSERT_TRUE(views.invitePicker && views.memberDetail && views.groupDetail);

    std::unique_ptr<ViewController> picker(views.invitePicker({}, [](const QStringList &) { return true; }));
    auto *select = qobject_cast<SelectContactsView *>(picker.get());
    ASSERT_TRUE(select);
    EXPECT_EQ(select->selectContactsMode(), int(SelectContactsView::InviteToGroup));

    auto stranger = std::make_shared<GroupMember>();
    stranger->setUserId(QStringLiteral("100009"));
    stranger->setGroupId(QStringLiteral("200001"));
    std::unique_ptr<ViewController> member(views.memberDetail(stranger));
    ASSERT_TRUE(qobject_cast<GroupMemberInfoView *>(member.get()));
    EXPECT_EQ(member->title(), QStringLiteral("成员详情"));

    std::unique_ptr<ViewController> group(views.groupDetail(QStringLiteral("200001")));
    auto *detail = qobject_cast<GroupTalkDetialController *>(group.get());
    ASSERT_TRUE(detail);
    EXPECT_FALSE(detail->getShowAddAndCutButtonFlag());
}

// The rank page's outgoing-call figures are the call history's: every row, and the rows of the last
// seven days.
TEST_F(AppWiring, TheRankPageCountsTheCallHistory)
{
    storeAccount();
    DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    const qint64 now = CallRecDB::nowSecs();
    for (const qint64 daysAgo : { 0, 6, 8, 30 }) {
        CallRecord row;
        row.phone = row.name = QStringLiteral("13911112222");
        row.tick = now - daysAgo * 86400;
        row.callType = 6205;
        row.groupID = 1;
        CallRecDB().addCallRecord(row);
    }
    const RankHooks &rank = RankHooks::instance();
    EXPECT_EQ(rank.allCallsCount(), 4);
    EXPECT_EQ(rank.weekCallsCount(), 2);
}

// The roster and the friend screens see the book through what the app installs: a birthday is today's
// or one of the next five days' only by its full month and day, a card's lenient date is written again
// in full, and the book counts as loading until it has loaded.
TEST_F(AppWiring, TheFriendsSeeTheBookThroughTheApp)
{
    platform::ManualTimerSource clock;
    clock.advance(QDateTime(QDate(2026, 3, 9), QTime(12, 0)).toMSecsSinceEpoch());
    platform::TimerSource::setInstance(&clock);
    const auto &roster = RosterAddressBook::instance();
    const struct
    {
        const char *birthday;
        bool today, soon;
    } birthdays[] = { { "1990-03-09", true, false }, { "03-09", true, false }, { "1990-03-11", false, true },
        { "1990-03-14", false, true }, { "1990-03-15", false, false }, { "1990-3-9", false, false },
        { "", false, false } };
    for (const auto &c : birthdays) {
        EXPECT_EQ(roster.isBirthdayToday(QString::fromLatin1(c.birthday)), c.today) << c.birthday;
        EXPECT_EQ(roster.isBirthdaySoon(QString::fromLatin1(c.birthday)), c.soon) << c.birthday;
    }
    platform::TimerSource::setInstance(nullptr);
    const auto &screens = FriendContactServices::instance();
    const struct
    {
        const char *card;
        const char *shown;
    } cards[] = { { "1990-3-9", "1990-03-09" }, { "1990-03-09", "1990-03-09" }, { "3-9", "" }, { "", "" } };
    for (const auto &c : cards)
        EXPECT_EQ(screens.cardBirthday(QString::fromLatin1(c.card)), QString::fromLatin1(c.shown)) << c.card;

    EXPECT_TRUE(roster.isLoading()) << "no book yet";
    EXPECT_EQ(screens.contactsCount(), 0);
    auto store = std::make_shared<platform::FakeAddressBookStore>();
    for (const char *number : { "13800000002", "13800000003" }) {
        platform::AddressBookPerson p;
        p.firstName = QString::fromLatin1(number);
        p.phones.append({ QStringLiteral("_$!<Mobile>!$_"), QString::fromLatin1(number) });
        store->addPerson(p);
    }
    auto contacts = std::make_unique<ContactsList>(store);
    ASSERT_TRUE(testutil::waitUntil([&] { return !roster.isLoading(); }));
    EXPECT_EQ(roster.allContacts().size(), 2);
    EXPECT_EQ(screens.contactsCount(), 2);
}

// A signed-in start fetches the server configuration: its values (code counts, operators, the fallback
// host) reach the settings store.
TEST_F(AppWiring, SignedInStartFetchesTheServerConfiguration)
{
    storeAccount();
    auto *settings = UserInfoManager::sharedInstance();
    settings->saveIpWebUrl(QStringLiteral("http://127.0.0.1:1"));
    launch();
    ASSERT_TRUE(testutil::waitUntil([&] { return settings->getIpWebUrl() == server.fallbackUrl(); }));
    EXPECT_EQ(settings->getSmsVerificationCodeCount(), 3);
    EXPECT_EQ(settings->getMobilePhoneOperator().size(), 3);
    EXPECT_TRUE(trail().contains(QStringLiteral("main /system/gkconfig.php")));
}

// The re-login alert's button logs out to the login entry over the dial tab with the re-login flag; the
// entry shows the account's number and no password (the refused one is of no use), and once the user
// types the password the account signs in again from there and the entry goes away.
TEST_F(AppWiring, ReloginAlertLogsOutToTheLoginEntryAndSigningInDismissesIt)
{
    server.database().addFriendRelation(QStringLiteral("100001"), QStringLiteral("100002"));
    storeAccount();
    UserInfoManager::sharedInstance()->savePwd(QStringLiteral("demo1234"));
    auto *app = launch();
    ASSERT_TRUE(testutil::waitUntil(shellShown));
    // The automatic sign-in behind the shell has ended, and its roster fetch brought the friend.
    ASSERT_TRUE(testutil::waitUntil([] { return UserInfoManager::sharedInstance()->getLoginCount() == 1; }));
    ASSERT_TRUE(testutil::waitUntil([] { return FriendList::sharedInstance()->count() == 1; }, 60000));
    ASSERT_TRUE(testutil::waitUntil([] { return FriendList::sharedInstance()->waitForQueues(0); }, 60000));

    WebApiHooks::instance().presentLoginController(QStringLiteral("13800000001"));
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
    AlertView::visibleAlerts().first()->dismissWithClickedButtonIndex(0);
    NavigationStack *dialTab = app->getTabBarCurrentController();
    LoginEntryViewController *entry = presentedLoginEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(LoginBaseViewController::getPasswordErrorReLoginFlag());
    EXPECT_GE(sipLogouts, 1);
    EXPECT_FALSE(UserInfoManager::sharedInstance()->getLoginStatus());
    EXPECT_EQ(entry->mobileTextField->text(), QStringLiteral("13800000001"));
    EXPECT_TRUE(entry->passwordTextField->text().isEmpty()) << "the refused password is still in the form";
    EXPECT_EQ(FriendList::sharedInstance()->count(), 0) << "the roster went with the account";

    entry->passwordTextField->setFocus();
    QTest::keyClicks(entry->passwordTextField, QStringLiteral("demo1234"));
    QTest::mouseClick(entry->loginButon, Qt::LeftButton);
    ASSERT_TRUE(testutil::waitUntil([&] { return dialTab->presentedViewController() == nullptr; }));
    EXPECT_FALSE(LoginBaseViewController::getPasswordErrorReLoginFlag());
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getLoginStatus());
    EXPECT_TRUE(testutil::waitUntil([] { return FriendList::sharedInstance()->count() == 1; }, 60000));
    ASSERT_TRUE(testutil::waitUntil([] { return FriendList::sharedInstance()->waitForQueues(0); }, 60000));
}

// Closing the app while the automatic sign-in waits on a server that never answers: the exchange is
// cancelled and the exit path returns (it used to join the login worker on the GUI thread for the whole
// time-out, and a worker waiting for the GUI thread then deadlocked it).
TEST_F(AppWiring, ExitDuringAnAutomaticSignInReturnsAtOnce)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
    DeploymentConfig::setValue(QStringLiteral("webBaseUrl"), url);
    UserInfoManager::sharedInstance()->saveIpWebUrl(url);
    // Long enough that only a cancel can end the exchange within the test's time.
    setWebApiTimeoutForTesting(600000);
    storeAccount();
    launch();
    ASSERT_TRUE(testutil::waitUntil([&] { return silent.hasPendingConnections(); }));

    shutDownApp();
    EXPECT_TRUE(platform::SerialQueue::joinRetired(0)) << "every worker has ended";
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getLoginStatus()) << "the cut sign-in signs nobody out";
    platform::resetShutdownForTesting();
    HttpClient::resetCancelAllForTesting();
}

// A signed-in start with an address book that holds two other users' numbers: the service asks for the
// whole book (it holds none of it), the app sends it, and the roster fills with both, each marked in the
// book. The roster fetch of the same start lists them again without marking them new.
TEST_F(AppWiring, SignedInStartUploadsTheBookAndFillsTheRoster)
{
    auto book = std::make_shared<platform::FakeAddressBookStore>();
    auto add = [&](const char *last, const char *first, const char *number) {
        platform::AddressBookPerson p;
        p.lastName = QString::fromUtf8(last);
        p.firstName = QString::fromUtf8(first);
        p.phones.append({ QStringLiteral("_$!<Mobile>!$_"), QString::fromLatin1(number) });
        return book->addPerson(p);
    };
    const int two = add("演示", "二", "138 0000 0002");
    const int three = add("演示", "三", "+86 13800000003");
    const int stranger = add("路", "人", "13911112222");
    // Made before the start, so the start's own address book is this one.
    auto *contacts = new ContactsList(book);
    storeAccount();
    UserInfoManager::sharedInstance()->savePwd(QStringLiteral("demo1234"));
    launch();
    ASSERT_TRUE(testutil::waitUntil(shellShown));
    auto *roster = FriendList::sharedInstance();
    ASSERT_TRUE(testutil::waitUntil(
        [&] {
            return roster->count() == 2 && contacts->getContactInfoByRcdId(two)->isFriend()
                && contacts->getContactInfoByRcdId(three)->isFriend();
        },
        60000))
        << "roster " << roster->count() << ", friend marks " << contacts->getContactInfoByRcdId(two)->isFriend()
        << contacts->getContactInfoByRcdId(three)->isFriend() << ", signed in "
        << UserInfoManager::sharedInstance()->getLoginStatus() << ", requests: "
        << trail().join(QStringLiteral(" | ")).toStdString();
    EXPECT_FALSE(contacts->getContactInfoByRcdId(stranger)->isFriend());
    EXPECT_TRUE(roster->allNewFriendsListArrray().isEmpty());
    EXPECT_EQ(server.database().friendIds(QStringLiteral("100001")), (QStringList { "100002", "100003" }));
    EXPECT_TRUE(trail().contains(QStringLiteral("main /contacts/matchfriends.php")));
    // The in-app link to a person opens its detail on the selected tab.
    ASSERT_TRUE(ShellScreens::instance().openFriendContactByNumber(QStringLiteral("13800000002")));
    ContactInfoView *detail = ContactInfoView::current();
    ASSERT_NE(detail, nullptr);
    EXPECT_EQ(detail->contactInfo()->rcdId(), two);
    ASSERT_NE(detail->navigationController(), nullptr);
    EXPECT_EQ(detail->navigationController()->topViewController(), detail);
    EXPECT_EQ(detail->infoType(), ContactInfoView::ContactAndFriend);
    EXPECT_FALSE(ShellScreens::instance().openFriendContactByNumber(QStringLiteral("13999999999")));
    // The book goes only once the uploads and the roster's passes that read it have ended.
    ASSERT_TRUE(ContactUpload::waitForUploads(60000));
    ASSERT_TRUE(testutil::waitUntil([] { return FriendList::sharedInstance()->waitForQueues(0); }, 60000));
    delete contacts;
}

// In the background an incoming call is a notice; coming to the front takes it back.
TEST_F(AppWiring, ACallNoticeFromTheBackgroundIsTakenBackInFront)
{
    platform::RecordingNotifier notifier;
    platform::Notifier::setInstance(&notifier);
    auto *app = launch();
    PjSipObject::AlertHooks::instance().startIncomingCall(QStringLiteral("200"), QStringLiteral("甲"));
    PjSipObject::AlertHooks::instance().startGroupChatIncomingCall(QStringLiteral("300"), QStringLiteral("g1"));
    ASSERT_EQ(notifier.presented.size(), 2);
    EXPECT_EQ(notifier.presented[0].alertBody, QStringLiteral("甲 正在呼叫您"));
    EXPECT_EQ(notifier.onScreen().size(), 1);
    app->applicationWillEnterForeground();
    EXPECT_TRUE(notifier.onScreen().isEmpty());
    platform::Notifier::setInstance(nullptr);
}

// A birthday greeting opened from its notice covers the window; a flag left at 1 by an earlier process
// does not keep it away, as start-up clears it.
TEST_F(AppWiring, TheBirthdayGreetingShowsOverTheWindowDespiteAStaleFlag)
{
    platform::RecordingSoundPlayer sounds;
    platform::SoundPlayer::setInstance(&sounds);
    auto *defaults = platform::UserDefaults::standard();
    defaults->setValue(QStringLiteral("BirthdayIsPlaying"), 1);
    installAppHooks();
    auto *app = launch();
    QWidget *window = app->window();
    ASSERT_TRUE(window);
    app->didReceiveLocalNotification({ QStringLiteral("push-1"), QStringLiteral("生日快乐"),
        QStringLiteral("显示"), {}, { { "cmd", "happy_birthday" }, { "url", "" } } });
    const auto overlays = window->findChildren<FriendBirthdayTipsView *>();
    ASSERT_EQ(overlays.size(), 1);
    EXPECT_TRUE(overlays[0]->isVisible());
    EXPECT_EQ(defaults->value(QStringLiteral("BirthdayIsPlaying")).toInt(), 1);
    EXPECT_EQ(sounds.names(), QStringList { "birthdayMusic.mp3" });
    overlays[0]->onTapView();
    EXPECT_EQ(defaults->value(QStringLiteral("BirthdayIsPlaying")).toInt(), 0);
    platform::SoundPlayer::setInstance(nullptr);
}

// An incoming call reaches the call screen through the call-event hub, the app's receiver of call
// events; the call's end closes it and takes the background notice back.
TEST_F(AppWiring, AnIncomingCallShowsTheCallScreenUntilItHasEnded)
{
    platform::RecordingNotifier notifier;
    platform::Notifier::setInstance(&notifier);
    PjSipObject::AlertHooks::instance().startIncomingCall(
        QStringLiteral("200"), QStringLiteral("甲")); // in the background
    auto *app = launch();
    app->window()->activateWindow();
    auto *hub = CallingObject::sharedInstance();
    hub->IncomingCallNotify(QStringLiteral("200"), QStringLiteral("甲"), QStringLiteral("cid-1"));
    ASSERT_TRUE(testutil::waitUntil([] { return CallingUIView::sharedInstance() != nullptr; }));
    QPointer<CallingUIView> screen = CallingUIView::sharedInstance();
    ASSERT_TRUE(screen->callingView());
    QPointer<CallingView> view = screen->callingView();
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->callingFootView()->acceptButton()->isVisible());
    EXPECT_EQ(view->callingHeadView()->contactNameLabel()->text(), QStringLiteral("甲"));
    hub->CallStateNotify(9);
    EXPECT_TRUE(testutil::waitUntil([&] { return view->callingFootView()->endButton()->isVisible(); }));
    EXPECT_TRUE(view->callingOperateView()->groupChatButton()->buttonView()->isEnabled());
    hub->CallStateNotify(10);
    EXPECT_TRUE(testutil::waitUntil([] { return CallingUIView::sharedInstance() == nullptr; }));
    EXPECT_TRUE(notifier.onScreen().isEmpty()); // the call's notice went with it
    platform::Notifier::setInstance(nullptr);
}

// Each failure state of a call raises the hub's alert with its message, and the screen closes (its
// stored state 12, so the close still hangs up); ringing and the conference states leave the screen
// as it was; the call's end closes it without an alert.
TEST_F(AppWiring, FailureStatesRaiseTheHubsAlertAndCloseTheCallScreen)
{
    const struct
    {
        int state;
        QString message; // empty: no alert
        bool closes;
    } cases[] = {
        { 2, "服务器忙", true },
        { 3, "对方网络不畅通，暂时不在线", true },
        { 4, "对方网络不稳定，暂时无法接通", true },
        { 5, "对方正忙", true },
        { 6, "对方正忙", true },
        { 8, "对方无应答", true },
        { 12, "对方网络不畅通，暂时不在线", true },
        { 10, "", true },
        { 11, "", true },
        { 7, "", false },
        { 13, "", false },
        { 14, "", false },
    };
    launch()->window()->activateWindow();
    auto *hub = CallingObject::sharedInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        CallingUIView::startP2pCall(QStringLiteral("100009"), QStringLiteral("13800000009"),
            CallingUIView::kIncoming, QStringLiteral("cid-%1").arg(c.state));
        ASSERT_TRUE(testutil::waitUntil([] { return CallingUIView::sharedInstance() != nullptr; }));
        QPointer<CallingUIView> screen = CallingUIView::sharedInstance();
        int lastState = -100;
        hub->CallStateNotify(c.state);
        QCoreApplication::processEvents();
        if (screen)
            lastState = screen->getCallStatus();
        if (c.closes) {
            EXPECT_TRUE(testutil::waitUntil([] { return CallingUIView::sharedInstance() == nullptr; }));
        } else {
            EXPECT_EQ(CallingUIView::sharedInstance(), screen.data());
            EXPECT_EQ(lastState, c.state);
        }
        if (c.message.isEmpty()) {
            EXPECT_EQ(hub->zuAlertView(), nullptr);
        } else {
            ASSERT_NE(hub->zuAlertView(), nullptr);
            EXPECT_EQ(hub->zuAlertTag(), CallingObject::kFailureTag);
            EXPECT_EQ(hub->zuAlertView()->message(), c.message);
            EXPECT_EQ(hub->zuAlertView()->form(), ZuAlertView::Form::PictureButton); // with the retry
            ASSERT_TRUE(hub->zuAlertView()->backgroundView());
            EXPECT_TRUE(hub->zuAlertView()->backgroundView()->isVisible()); // up, bouncing in
            EXPECT_EQ(lastState, 12);
            QPointer<ZuAlertView> alert = hub->zuAlertView();
            hub->viewHideZuAlert();
            EXPECT_FALSE(alert && alert->backgroundView() && alert->backgroundView()->isVisible());
        }
        if (CallingUIView *open = CallingUIView::sharedInstance())
            open->hideCallingUIView();
        ASSERT_TRUE(testutil::waitUntil([] { return CallingUIView::sharedInstance() == nullptr; }));
    }
}

// The update offer opens the address it names only when that is a web address.
TEST_F(AppWiring, TheUpdateOfferOpensOnlyWebAddresses)
{
    const struct
    {
        QString url;
        bool opened;
    } cases[] = {
        { "https://example.org/voxlin.deb", true },
        { "http://example.org/update", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "", false },
    };
    QList<QUrl> opened;
    platform::setDesktopUrlOpener([&](const QUrl &url) {
        opened.append(url);
        return true;
    });
    auto *hub = CallingObject::sharedInstance();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        opened.clear();
        server.setUpgradeOffer(1, c.url, QStringLiteral("新版本"));
        hub->upgrade();
        ASSERT_TRUE(testutil::waitUntil([&] { return hub->systemAlertView() != nullptr; }));
        EXPECT_TRUE(hub->systemAlertView()->message().endsWith(QStringLiteral("\n\n新版本")));
        hub->systemAlertView()->dismissWithClickedButtonIndex(1);
        EXPECT_EQ(opened.size(), c.opened ? 1 : 0);
    }
    platform::setDesktopUrlOpener(nullptr);
}

// The More tab's rows open the real pages; the contacts tab's invitation opens the SMS screen with its
// tip bar.
TEST_F(AppWiring, SettingsPagesAreReachable)
{
    storeAccount();
    launch();
    ASSERT_TRUE(testutil::waitUntil(shellShown, 60000));
    TabBarController *shell = VoxlAppDelegate::sharedInstance()->tabBarController();
    NavigationController *more = shell->viewControllers().at(3);
    auto *tab = qobject_cast<MoreViewController *>(more->viewControllers().first());
    ASSERT_NE(tab, nullptr);
    tab->loadViewIfNeeded();
    tab->didSelectRow(MoreViewController::kMenu, 0);
    EXPECT_NE(qobject_cast<ShareViewController2 *>(more->topViewController()), nullptr);

    NavigationController *contacts = shell->viewControllers().at(1);
    ContactHooks::instance().friendRecommendView(contacts->topViewController());
    auto *sms = qobject_cast<FriendRecommendView *>(contacts->topViewController());
    ASSERT_NE(sms, nullptr);
    EXPECT_NE(sms->findChild<ContactTipsView *>(), nullptr);
}

// A kick-off closes the call screen, drops the account without un-registering, keeps the name with an
// empty password and puts the login entry over the tabs; the roster goes with the account.
TEST_F(AppWiring, KickOffEndsAtTheLoginEntryWithTheCallScreenGone)
{
    storeAccount();
    UserInfoManager::sharedInstance()->savePwd(QStringLiteral("demo1234"));
    auto *app = launch();
    ASSERT_TRUE(testutil::waitUntil(shellShown, 60000));
    QStringList order;
    auto &steps = MoreViewController::ExitSteps::instance();
    const auto hide = steps.hideCallingUIView.function();
    steps.hideCallingUIView = [&, hide] {
        order.append(QStringLiteral("hide"));
        hide();
    };
    steps.userDelQuietly = [&] { order.append(QStringLiteral("drop")); };
    const int logoutsBefore = sipLogouts;
    CallingObjectHooks::instance().kickingCurrentCount();
    EXPECT_EQ(order, (QStringList { "hide", "drop" }));
    EXPECT_EQ(sipLogouts, logoutsBefore) << "no un-register after a kick-off";
    EXPECT_EQ(UserInfoManager::sharedInstance()->getUserName(), "13800000001");
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getPassword().isEmpty());
    EXPECT_TRUE(LoginBaseViewController::getPasswordErrorReLoginFlag());
    auto *presented = qobject_cast<NavigationStack *>(app->getTabBarCurrentController()->presentedViewController());
    ASSERT_NE(presented, nullptr);
    EXPECT_NE(qobject_cast<LoginEntryViewController *>(presented->topViewController()), nullptr);
}

// Each "ui://gd_*" route selects the More tab and opens its page there.
TEST_F(AppWiring, MoreRoutesOpenTheirPages)
{
    storeAccount();
    auto *app = launch();
    ASSERT_TRUE(testutil::waitUntil(shellShown, 60000));
    NavigationController *more = app->tabBarController()->viewControllers().at(3);
    const struct
    {
        const char *route;
        const char *page;
    } cases[] = {
        { "ui://gd_anjysz", "KeytoneViewController" },
        { "ui://gd_zthf", "ReplaceSkinViewController" },
        { "ui://gd_tysz", "DialConfigView" },
        { "ui://gd_pptxl", "MatchAddressbookView" },
        { "ui://gd_tjwh", "ShareViewController2" },
        { "ui://gd_yhyjfk", "FeedBackViewController" },
        { "ui://gd_gywh", "AboutViewController" },
    };
    for (const auto &c : cases) {
        app->pushViewControllerByUrl(QLatin1String(c.route));
        EXPECT_EQ(app->tabBarController()->selectedIndex(), 3) << c.route;
        ASSERT_EQ(more->viewControllers().size(), 2) << c.route;
        EXPECT_STREQ(more->topViewController()->metaObject()->className(), c.page) << c.route;
    }
}

// The general settings page in the started app, pushed on the More tab: its rows open the password
// change and the matching screen, and its log-out brings the login entry over the tabs with the built-in
// theme, no password kept in any form and the account name kept.
TEST_F(AppWiring, GeneralSettingsOpensItsScreensAndLogsOutToTheLoginEntry)
{
    storeAccount();
    auto *settings = UserInfoManager::sharedInstance();
    auto *app = launch();
    ASSERT_TRUE(testutil::waitUntil(shellShown, 60000));
    ASSERT_TRUE(testutil::waitUntil([settings] { return settings->getLoginCount() == 1; }));
    settings->saveThemePackID(QStringLiteral("1_1"));
    settings->saveKeypadBgID(12);
    TabBarController *shell = app->tabBarController();
    shell->setSelectedIndex(3);
    NavigationController *more = shell->viewControllers().at(3);
    auto *page = new DialConfigView;
    more->pushViewController(page, false);
    page->loadViewIfNeeded();
    page->selectRow(5);
    EXPECT_NE(qobject_cast<ModifyPWDViewController *>(more->topViewController()), nullptr);
    more->popViewController(false);
    page->selectRow(2);
    EXPECT_NE(qobject_cast<MatchAddressbookView *>(more->topViewController()), nullptr);
    more->popViewController(false);
    ASSERT_EQ(more->topViewController(), page);

    page->logoutButton()->click();
    ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
    AlertView::visibleAlerts().first()->dismissWithClickedButtonIndex(1);
    EXPECT_NE(presentedLoginEntry(), nullptr);
    EXPECT_TRUE(LoginBaseViewController::getPasswordErrorReLoginFlag());
    EXPECT_GE(sipLogouts, 1);
    EXPECT_EQ(settings->getThemePackID(), "0");
    EXPECT_EQ(settings->getKeypadBgID(), 0);
    EXPECT_EQ(settings->getUserName(), "13800000001");
    EXPECT_TRUE(settings->getPassword().isEmpty());
    EXPECT_FALSE(settings->getPwd().contains(QStringLiteral("demo1234"))) << "no clear password survives";
}
