/*
 * Tests the web page opened from a notice, using a local service and a fake web view that records
 * loads and lets a test click links, redirect or report a failure. The fixture logs in first,
 * because the page adds the account's id and token to the address it loads.
 * SharePopViewController::open() starts that load at once, so the network flag has to be set
 * beforehand. Loaded addresses then feed the page stack, newest first, which decides what back
 * does.
 */
#include <gtest/gtest.h>

#include <QPointer>
#include <QUrl>

#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "shell/NavigationController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/gui/WebView.h"
#include "settings/ShareLinks.h"
#include "settings/SharePopViewController.h"
#include "support/WebServiceFixture.h"
#include "ui/NetWrongView.h"
#include "ui/QvProgressHUD.h"

namespace {

class SharePopPage : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first because the login needs its server. A failed assertion in
        // SetUp makes gtest skip the test body.
        WebServiceFixture::SetUp();
        storeAccount();
        ASSERT_TRUE(webLogin());
        networkReachableFlag = 1;
    }
    void TearDown() override
    {
        // The page goes before the base fixture is torn down. The network flag is global and is
        // restored for later tests.
        delete nav;
        networkReachableFlag = 1;
        WebServiceFixture::TearDown();
    }
    void open(const QString &url)
    {
        // A root below the page gives back something to pop to.
        auto *root = new ViewController(QStringLiteral("Root"));
        nav = new NavigationController(root);
        nav->resize(320, 568);
        nav->show();
        page = SharePopViewController::open(nav, url);
    }
    // An unchecked cast that holds only while the fake web view is in use and page is alive.
    platform::FakeWebView *web() const { return static_cast<platform::FakeWebView *>(page->webView()); }

    NavigationController *nav = nullptr;
    QPointer<SharePopViewController> page;
};

} // namespace

// The notice's link is the server's to choose: the user id and token go only onto the service's own
// addresses; another host gets the empty keys.
TEST_F(SharePopPage, IdAndTokenOnlyOnTheServicesOwnHosts)
{
    const QString token = UserInfoManager::sharedInstance()->getLoginToken();
    // With an empty token the search below would look for "token=" alone, which the empty keys
    // also contain.
    ASSERT_FALSE(token.isEmpty());
    struct Case
    {
        QString url;
        bool own;
    };
    // The third address has the service's base address in its query only, so a check that merely
    // searched the text for it would take a foreign host for its own.
    const Case cases[] = {
        { server.baseUrl() + QStringLiteral("/share_2/pop.php"), true },
        { QStringLiteral("http://evil.example/pop.php"), false },
        { QStringLiteral("http://evil.example/?next=") + server.baseUrl(), false },
    };
    for (const Case &c : cases) {
        open(c.url);
        ASSERT_EQ(web()->loads().size(), 1) << c.url.toStdString();
        const QString loaded = web()->loads().first().toString();
        EXPECT_EQ(loaded.contains(QStringLiteral("token=") + token), c.own) << loaded.toStdString();
        // The keys are appended with "?" even where the address already has a query: the third
        // case becomes "/?next=", the base address, then "?userid=&token=&".
        EXPECT_EQ(loaded.startsWith(c.url + QStringLiteral("?userid=&token=&")), !c.own)
            << loaded.toStdString();
        EXPECT_EQ(web()->lastTimeoutMs(), SharePopViewController::kLoadTimeoutMs);
        // The stack keeps the address as loaded, keys included, not the one passed in.
        EXPECT_EQ(page->pageStack(), QStringList { loaded });
        delete nav;
        nav = nullptr;
    }
}

// Titles come from the links; "php?" pages stack; back drops one entry, three from the Tencent Weibo
// share site, never the first page, and pops with one entry left. The app's own link never loads.
TEST_F(SharePopPage, TitlesStackAndBack)
{
    struct Case
    {
        QStringList stack;
        int dropped;
    };
    // Each stack starts with the current page. Another qq.com host drops one entry like any page.
    // The share site drops three, limited to size minus one: three entries drop 2, four drop 3,
    // five still drop 3.
    const Case cases[] = {
        { { QStringLiteral("http://h/a.php") }, 0 },
        { { QStringLiteral("http://h/b.php"), QStringLiteral("http://h/a.php") }, 1 },
        { { QStringLiteral("http://x.qq.com/c.php"), QStringLiteral("http://h/b.php"),
              QStringLiteral("http://h/a.php") },
            1 },
        { { QStringLiteral("http://share.v.t.qq.com/c.php"), QStringLiteral("http://h/b.php"),
              QStringLiteral("http://h/a.php") },
            2 },
        { { QStringLiteral("http://t.qq.com/d.php"), QStringLiteral("http://h/c.php"),
              QStringLiteral("http://h/b.php"), QStringLiteral("http://h/a.php") },
            3 },
        { { QStringLiteral("http://t.qq.com/e.php"), QStringLiteral("http://h/d.php"),
              QStringLiteral("http://h/c.php"), QStringLiteral("http://h/b.php"),
              QStringLiteral("http://h/a.php") },
            3 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShareLinks::popBackDropCount(c.stack), c.dropped) << c.stack.join(u',').toStdString();

    open(server.baseUrl() + QStringLiteral("/share_2/pop.php"));
    EXPECT_EQ(page->title(), QStringLiteral("分享"));
    EXPECT_TRUE(web()->clickLink(
        QUrl(server.baseUrl() + QStringLiteral("/share_2/next.php?a=1&head_title=%E6%B4%BB%E5%8A%A8"))));
    // The percent-encoded head_title decodes to this text.
    EXPECT_EQ(page->title(), QStringLiteral("活动"));
    ASSERT_EQ(page->pageStack().size(), 2);
    // A redirect names no title and stacks nothing.
    EXPECT_TRUE(web()->navigate(QUrl(server.baseUrl() + QStringLiteral("/share_2/other.php?head_title=x"))));
    EXPECT_EQ(page->title(), QStringLiteral("活动"));
    EXPECT_EQ(page->pageStack().size(), 2);

    const auto loads = web()->loads().size();
    // Refused although the scheme is in capitals.
    EXPECT_FALSE(web()->clickLink(QUrl(QStringLiteral("VOXLIN://shareweixin?&body=hi&url=http://h/"))));
    EXPECT_EQ(web()->loads().size(), loads);

    page->goBack();
    EXPECT_EQ(page->pageStack().size(), 1);
    // Going back loads the remaining entry again.
    EXPECT_EQ(web()->loads().last().toString(), page->pageStack().first());
    EXPECT_EQ(web()->lastTimeoutMs(), SharePopViewController::kLoadTimeoutMs);
    page->goBack();
    // The popped page may already be destroyed or may only have left the top; both count.
    EXPECT_TRUE(page.isNull() || nav->topViewController() != page.data());
}

// Offline nothing loads: the network failure notice and the overlay, whose tap tries again once online.
TEST_F(SharePopPage, OfflineShowsTheNoticeAndLoadsNothing)
{
    // Set before open(), which would otherwise load at once.
    networkReachableFlag = 0;
    open(server.baseUrl() + QStringLiteral("/share_2/pop.php"));
    EXPECT_TRUE(web()->loads().isEmpty());
    EXPECT_TRUE(page->pageStack().isEmpty());
    EXPECT_TRUE(page->netWrongView()->isVisible());
    auto *hud = QvProgressHUD::existingInstance();
    ASSERT_TRUE(hud && hud->isShowing());
    EXPECT_EQ(hud->labelText(), QStringLiteral("网络异常,请稍后再试!"));

    networkReachableFlag = 1;
    // Stands for the tap on the overlay, called directly.
    page->reloadWebViewData();
    ASSERT_EQ(web()->loads().size(), 1);
    // The overlay goes as soon as the new load starts; no result has been reported yet.
    EXPECT_FALSE(page->netWrongView()->isVisible());
    // A failed load shows the overlay again.
    web()->finish(false, platform::WebView::kErrorTimedOut);
    EXPECT_TRUE(page->netWrongView()->isVisible());
}
