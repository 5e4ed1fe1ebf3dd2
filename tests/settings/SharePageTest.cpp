#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <QTest>

#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "shell/NavigationController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/Analytics.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/ShareService.h"
#include "settings/FriendRecommendView.h"
#include "settings/ShareClients.h"
#include "settings/ShareViewController.h"
#include "settings/ShareViewController2.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/AlertView.h"
#include "ui/ImageButton.h"
#include "ui/ZuAlertView.h"

using Client = platform::ShareService::Client;

namespace {

// These serve both as expected values and as the key by which tap() finds a row, so a changed
// label on the page has to be changed here too.
const QString F = QStringLiteral("微信好友"), C = QStringLiteral("微信朋友圈"), Q = QStringLiteral("QQ"),
              S = QStringLiteral("手机短信"), W = QStringLiteral("新浪微博"), T = QStringLiteral("腾讯微博");

// Holds one page at a time. nav stays null until open() runs, so a test that builds its own
// controllers leaves TearDown nothing to delete.
class SharePage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda keeps a pointer to this fixture, which does not outlive the test, so TearDown
        // has to take the opener out again.
        platform::setDesktopUrlOpener([this](const QUrl &url) {
            opened.append(url);
            return true;
        });
    }
    void TearDown() override
    {
        delete nav;
        platform::setDesktopUrlOpener(nullptr);
        platform::ShareService::setInstance(nullptr);
    }
    // Overwrites page and nav without deleting the old ones, so a test that opens twice deletes
    // nav first.
    void open()
    {
        page = new ShareViewController2;
        nav = new NavigationController(page);
        nav->resize(320, 568);
        nav->show();
    }
    void tap(const QString &title)
    {
        // An unknown title gives -1. The assertion then leaves only this helper, not the calling
        // test, and keeps the bad index away from rowWidget().
        const int row = int(page->rowTitles().indexOf(title));
        ASSERT_GE(row, 0) << title.toStdString();
        // Relies on rowTitles() and rowWidget() counting rows alike and on the row being a button,
        // since static_cast checks nothing.
        QTest::mouseClick(static_cast<QPushButton *>(page->rowWidget(row)), Qt::LeftButton);
    }
    // Compares whole records, prefix included, over the entire list: it tells that an event was
    // logged, not when or how often.
    static bool logged(const char *event)
    {
        return platform::Analytics::instance()->recorded().contains(
            QStringLiteral("event:") + QLatin1String(event));
    }

    QList<QUrl> opened;
    NavigationController *nav = nullptr;
    QPointer<ShareViewController2> page;
};

} // namespace

// The three switches choose the rows; a fresh installation shows six, moments first.
TEST_F(SharePage, SwitchesChooseTheRows)
{
    struct Case
    {
        int f, c, t;
        int state;
        QStringList rows;
        bool maintenance;
    };
    // State 1 has only the friend row, 2 only moments, 3 both with the friend first, 4 both with
    // moments first. State 0 covers two outcomes: 0/0 keeps the four other rows, while 2/1 and 1/3
    // empty the table. The third switch matters only when both rows show: 0/1/0 and 0/2/1 give
    // state 2 alike. A 2 in the second switch turns maintenance on.
    const Case cases[] = {
        { 0, 0, 1, 0, { Q, S, W, T }, false },
        { 1, 0, 0, 1, { F, Q, S, W, T }, false },
        { 0, 1, 0, 2, { C, Q, S, W, T }, false },
        { 0, 2, 1, 2, { C, Q, S, W, T }, true },
        { 1, 1, 0, 3, { F, C, Q, S, W, T }, false },
        { 1, 2, 1, 4, { C, F, Q, S, W, T }, true },
        { 2, 1, 1, 0, {}, false },
        { 1, 3, 0, 0, {}, false },
    };
    for (const Case &c : cases) {
        auto *store = UserInfoManager::sharedInstance();
        store->setShowWeiXinFriends(c.f);
        store->setShowWeiXinFriendsCircle(c.c);
        store->setShowWeiXinFriendsCircleTop(c.t);
        // Built after the switches are set and afresh in each round, so no rows carry over from
        // the previous combination.
        ShareViewController2 p;
        p.loadViewIfNeeded();
        const QString label = QStringLiteral("F%1 C%2 T%3").arg(c.f).arg(c.c).arg(c.t);
        EXPECT_EQ(p.rowTitles(), c.rows) << label.toStdString();
        EXPECT_EQ(p.weiXinSharedState(), c.state) << label.toStdString();
        EXPECT_EQ(p.maintenance(), c.maintenance) << label.toStdString();
    }
}

TEST_F(SharePage, FreshInstallShowsSixRowsMomentsFirst)
{
    // No switch is set first, so the expected order rests on the store still holding its defaults.
    open();
    EXPECT_EQ(page->rowTitles(), (QStringList { C, F, Q, S, W, T }));
    EXPECT_TRUE(renderWidget(nav, QStringLiteral("ShareViewController2")));

    // An empty table for a combination the switches do not describe.
    UserInfoManager::sharedInstance()->setShowWeiXinFriends(2);
    auto *empty = new ShareViewController2;
    NavigationController host(empty);
    host.resize(320, 568);
    host.show();
    EXPECT_TRUE(empty->rowTitles().isEmpty());
    EXPECT_TRUE(renderWidget(&host, QStringLiteral("ShareViewController2-empty")));
}

// Moments under maintenance: the notice, whose "确认" shares to a WeChat friend instead. Both scenes
// carry the chat link; moments carries its own title and description.
TEST_F(SharePage, MaintenanceNoticeAndMomentsCarryTheChatLink)
{
    platform::StandInShareService clients;
    platform::ShareService::setInstance(&clients);
    auto *store = UserInfoManager::sharedInstance();
    store->setWeiXinSharedUrl(QStringLiteral("http://chat.example/a"));
    // Differs from the chat address on purpose: a send that used it would show in the records
    // compared below.
    store->setWeiXinShareFriendQuanUrl(QStringLiteral("http://moments.example/b"));
    store->setWeiXinShareFriendQuanTitle(QStringLiteral("圈标题"));
    store->setWeiXinShareFriendTitle(QStringLiteral("好友标题"));
    store->setShowWeiXinFriendsCircle(1);
    open();
    tap(C);
    ASSERT_EQ(clients.recorded().size(), 1);
    // A record reads scene, title, link.
    EXPECT_EQ(clients.recorded().last(), QStringLiteral("timeline 圈标题 http://chat.example/a"));
    EXPECT_EQ(page->getWxShareScene(), 1);
    delete nav;
    nav = nullptr;

    store->setShowWeiXinFriendsCircle(2);
    open();
    tap(C);
    // Still the one record from the first half: under maintenance the tap itself sends nothing.
    EXPECT_EQ(clients.recorded().size(), 1);
    ZuAlertView *notice = nullptr;
    // findChildren() returns descendants only, so the notice is found as a child of some window;
    // with several, the last one wins.
    for (auto *w : QApplication::topLevelWidgets())
        for (auto *z : w->findChildren<ZuAlertView *>())
            notice = z;
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->title(), QStringLiteral("朋友圈分享维护中..."));
    // Answers the notice by calling the page's handler directly with button index 1, without a
    // click on the notice.
    page->hideZuAlertViewIsChecked(notice, false, 1);
    EXPECT_EQ(clients.recorded().last(), QStringLiteral("session 好友标题 http://chat.example/a"));
    EXPECT_TRUE(logged("Share_WxShare"));
    notice->hide();
}

// The app's open-URL path: WeChat's answer with code 0 and QQ's with result 0 count; others do not.
TEST_F(SharePage, OpenUrlAnswersCountOnlySuccess)
{
    auto *app = VoxlAppDelegate::sharedInstance();
    // The stand-in's answer to a WeChat send reaches the open-URL path on the GUI thread.
    platform::StandInShareService clients;
    platform::ShareService::setInstance(&clients);
    QList<QUrl> answers;
    platform::ShareService::setOpenUrlHandler([&answers](const QUrl &url) {
        answers.append(url);
        return true;
    });
    platform::ShareService::WebPage sent;
    sent.appId = QStringLiteral("wxapp");
    EXPECT_TRUE(clients.sendWebPage(sent));
    // The answer is not delivered inside sendWebPage(), so the list is still empty here and fills
    // only during the wait below.
    EXPECT_TRUE(answers.isEmpty());
    ASSERT_TRUE(testutil::waitUntil([&answers] { return !answers.isEmpty(); }, 30000));
    // The scheme is "wx" followed by the app id, so "wxapp" gives "wxwxapp".
    EXPECT_EQ(answers.first(), QUrl(QStringLiteral("wxwxapp://sendresp?errcode=0")));
    // The handler refers to the local list and must be gone before that list is.
    platform::ShareService::setOpenUrlHandler(nullptr);

    struct Case
    {
        const char *url;
        bool answer;
        const char *event; // logged, or nullptr
    };
    // The return value says whether the address was recognised, the event whether it meant
    // success. The https case carries errcode=0 and is still refused, so the query alone does not
    // decide.
    const Case cases[] = {
        { "wx123://sendresp?errcode=-2", true, nullptr },
        { "QQ41://response_from_qq?result=1", true, nullptr },
        { "wb0://response?statusCode=0", true, nullptr },
        { "https://example.org/?errcode=0", false, nullptr },
        { "wx123://sendresp?errcode=0", true, "Share_WxShareFinished" },
        { "qq41://response_from_qq?result=0", true, "Share_QQShareFinished" },
    };
    for (const Case &c : cases) {
        // Records pile up over the rounds; taking the list from this position leaves only what
        // this call added, and an extra event fails the comparison too.
        const int before = int(platform::Analytics::instance()->recorded().size());
        EXPECT_EQ(app->openURL(QUrl(QLatin1String(c.url))), c.answer) << c.url;
        const QStringList after = platform::Analytics::instance()->recorded().mid(before);
        if (c.event)
            EXPECT_EQ(after, QStringList { QStringLiteral("event:") + QLatin1String(c.event) }) << c.url;
        else
            EXPECT_TRUE(after.isEmpty()) << c.url;
    }
    EXPECT_EQ(UserInfoManager::sharedInstance()->getShareRedDotIcon(), 1);
}

// QQ's immediate codes: an alert for each failure, none for success.
TEST_F(SharePage, QQCodesShowTheirAlerts)
{
    platform::StandInShareService clients;
    platform::ShareService::setInstance(&clients);
    open();
    // Codes 3 and 5 share one text, and 7 is expected to stay as silent as 0.
    const std::pair<int, const char *> cases[]
        = { { 1, "未安装手Q" }, { 2, "API接口不支持" }, { 3, "发送参数错误" }, { 5, "发送参数错误" },
              { 6, "App未注册" }, { -1, "发送失败" }, { 0, nullptr }, { 7, nullptr } };
    for (const auto &[code, text] : cases) {
        clients.setQQResult(code);
        tap(Q);
        const auto alerts = AlertView::visibleAlerts();
        if (text) {
            ASSERT_FALSE(alerts.isEmpty()) << code;
            EXPECT_EQ(alerts.last()->title(), QStringLiteral("Error"));
            EXPECT_EQ(alerts.last()->message(), QString::fromUtf8(text)) << code;
            // Without this the alert would still be visible in the next round, and code 0, which
            // follows -1, would find one.
            alerts.last()->dismissWithClickedButtonIndex(0);
        } else {
            EXPECT_TRUE(alerts.isEmpty()) << code;
        }
    }
    EXPECT_TRUE(logged("Share_QQShare"));
}

// A missing client: the install offer, one while it is up; "是" opens the client's install address
// through the system, "否" nothing. Sina Weibo opens the web share page unless its client is installed in layouts 3 and 4.
TEST_F(SharePage, InstallOffersAndWeiboRoutes)
{
    // Only Weibo counts as installed, so the WeChat and QQ rows lead to the offer.
    platform::StandInShareService clients({ Client::Weibo });
    platform::ShareService::setInstance(&clients);
    open();
    struct Case
    {
        QString row;
        const char *message;
        Client client;
    };
    const Case cases[] = {
        { F, "您尚未安装微信客户端，是否现在安装？", Client::WeChat },
        { Q, "您尚未安装QQ客户端，是否现在安装？", Client::QQ },
    };
    for (const Case &c : cases) {
        // Asked twice while the offer is up (a double click, a click that reached the page before the
        // offer covered it): one offer.
        tap(c.row);
        tap(c.row);
        ASSERT_EQ(AlertView::visibleAlerts().size(), 1);
        AlertView *offer = AlertView::visibleAlerts().last();
        EXPECT_EQ(offer->title(), QStringLiteral("Voxlin提示您"));
        EXPECT_EQ(offer->message(), QString::fromUtf8(c.message));
        offer->dismissWithClickedButtonIndex(0);
        EXPECT_TRUE(opened.isEmpty());
        // Asking again after a refusal must bring the offer back; this time index 1 accepts it.
        tap(c.row);
        AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(1);
        ASSERT_FALSE(opened.isEmpty());
        // takeLast() also empties the list, which the next round's check after index 0 depends on.
        EXPECT_EQ(opened.takeLast(), QUrl(platform::ShareService::installUrl(c.client)));
    }
    EXPECT_TRUE(clients.recorded().isEmpty());

    tap(W); // layout 4, Weibo installed: its client
    EXPECT_TRUE(clients.recorded().last().startsWith(QStringLiteral("weibo 打电话首选Voxlin")));
    tap(T);
    auto *web = qobject_cast<ShareViewController *>(nav->topViewController());
    ASSERT_NE(web, nullptr);
    // Entry 0 is the page on top; value() yields an empty string instead of failing when the stack
    // is empty.
    EXPECT_EQ(web->pageStack().value(0), webBaseUrl() + QStringLiteral("/share_2/share.php?t=5"));
    nav->popViewController(false);

    // Weibo is still installed here, so the changed route comes from the layout alone.
    UserInfoManager::sharedInstance()->setShowWeiXinFriendsCircle(0); // layout 1: always the web page
    delete nav;
    open();
    tap(W);
    web = qobject_cast<ShareViewController *>(nav->topViewController());
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->pageStack().value(0), webBaseUrl() + QStringLiteral("/share_2/share.php?t=4"));
    nav->popViewController(false);
    tap(S);
    EXPECT_NE(qobject_cast<FriendRecommendView *>(nav->topViewController()), nullptr);
    EXPECT_TRUE(logged("Share_SmsShare"));
}

// Presented modally, back dismisses the whole presentation instead of popping.
TEST_F(SharePage, PresentedPageBackDismisses)
{
    ViewController host;
    host.resize(320, 568);
    host.show();
    auto *shown = new ShareViewController2;
    // Has to be set before goBack(): the modal controller holds just this page, so there is
    // nothing beneath it to pop to.
    shown->setIsPresent(true);
    QPointer<NavigationController> modal = new NavigationController(shown);
    host.presentViewController(modal);
    shown->goBack();
    // Deferred deletions wait for the event loop, which does not run here; without this call the
    // pointer could still be set.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(modal.isNull());
}
