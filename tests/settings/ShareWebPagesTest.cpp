#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "shell/NavigationController.h"
#include "platform/Analytics.h"
#include "platform/gui/DesktopLinks.h"
#include "platform/ShareService.h"
#include "platform/gui/WebView.h"
#include "settings/FriendRecommendView.h"
#include "settings/ShareLinks.h"
#include "settings/ShareSettingController.h"
#include "settings/ShareViewController.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/ActionSheet.h"
#include "ui/AlertView.h"
#include "ui/NetWrongView.h"

namespace {

struct Fetched
{
    int status = 0;
    QString location;
    QString cookie;
    QString body;
};

// One request to the service as a browser would send it, redirects not followed.
Fetched fetch(const QString &url, const QString &cookie = QString())
{
    QNetworkAccessManager manager;
    QNetworkRequest request { QUrl(url) };
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!cookie.isEmpty())
        request.setRawHeader("Cookie", cookie.toUtf8());
    QNetworkReply *reply = manager.get(request);
    testutil::waitUntil([reply] { return reply->isFinished(); }, 30000);
    Fetched out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.location = QString::fromUtf8(reply->rawHeader("Location"));
    out.cookie = QString::fromUtf8(reply->rawHeader("Set-Cookie")).section(u';', 0, 0);
    out.body = QString::fromUtf8(reply->readAll());
    delete reply;
    return out;
}

class ShareWebPages : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount();
        ASSERT_TRUE(webLogin());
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
        WebServiceFixture::TearDown();
    }
    void open(const QString &path = QStringLiteral("/share_2/share.php?t=4"))
    {
        page = new ShareViewController(server.baseUrl() + path);
        nav = new NavigationController(page);
        nav->resize(320, 568);
        nav->show();
    }
    platform::FakeWebView *web() const { return static_cast<platform::FakeWebView *>(page->webView()); }
    static QUrl u(const QString &s) { return QUrl(s); }

    QList<QUrl> opened;
    NavigationController *nav = nullptr;
    QPointer<ShareViewController> page;
};

} // namespace

// The share page without a web session goes to the web login; the app signs that address, twice (the
// first signed address is intercepted once more), and the service opens a session from it and sends
// the browser back to the share page, whose links it then serves.
TEST_F(ShareWebPages, SignedWebLoginAgainstTheService)
{
    open();
    const QString first = server.baseUrl() + QStringLiteral("/share_2/share.php?t=4");
    ASSERT_EQ(web()->loads(), QList<QUrl> { u(first) });

    const Fetched anonymous = fetch(first);
    ASSERT_EQ(anonymous.status, 302);
    const QString login = server.baseUrl() + anonymous.location;
    ASSERT_TRUE(ShareLinks::isWebLoginAddress(login)) << login.toStdString();

    EXPECT_FALSE(web()->navigate(u(login)));
    ASSERT_EQ(web()->loads().size(), 2);
    const QString signedUrl = web()->loads().last().toString(QUrl::FullyEncoded);
    EXPECT_EQ(signedUrl.count(QStringLiteral("udid=")), 2);
    EXPECT_EQ(signedUrl.count(QStringLiteral("&userid=")), 2);
    EXPECT_EQ(signedUrl.count(QStringLiteral("&pwd=")), 2);
    EXPECT_TRUE(signedUrl.endsWith(QStringLiteral("&goto=share&t=4"))) << signedUrl.toStdString();
    EXPECT_TRUE(signedUrl.startsWith(server.baseUrl() + QStringLiteral("/general/weblogin.php?udid=")));
    EXPECT_EQ(web()->lastTimeoutMs(), ShareViewController::kSignedLoadTimeoutMs);
    // The signed address holds the login digest, never the password.
    EXPECT_FALSE(signedUrl.contains(QStringLiteral("demo1234")));
    EXPECT_TRUE(
        signedUrl.contains(QStringLiteral("passwd=") + login_password_digest(QStringLiteral("demo1234"))));

    const Fetched signedIn = fetch(signedUrl);
    ASSERT_EQ(signedIn.status, 302) << signedIn.body.toStdString();
    EXPECT_EQ(signedIn.location, QStringLiteral("/share_2/share.php?t=4"));
    ASSERT_FALSE(signedIn.cookie.isEmpty());
    const Fetched shared = fetch(first, signedIn.cookie);
    ASSERT_EQ(shared.status, 200);
    for (const char *link :
        { "ui://share_weixin?", "ui://share_qq?", "ui://share_sms?", "webview://http//", "goto://" })
        EXPECT_TRUE(shared.body.contains(QLatin1String(link))) << link;

    // A changed signature or digest opens nothing.
    QString forged = signedUrl;
    forged.replace(QStringLiteral("&mobile=13800000001"), QStringLiteral("&mobile=13800000002"));
    EXPECT_EQ(fetch(forged).status, 403);
    // The settings page signs once: its signed address holds the parameters once, without the user id.
    const QString settingsSigned = ShareLinks::signedWebLoginUrl(login, false);
    EXPECT_EQ(settingsSigned.count(QStringLiteral("userid=")), 0);
    EXPECT_EQ(fetch(settingsSigned).status, 302);
}

// Only the web API host's own web-login page gets the signed parameters.
TEST_F(ShareWebPages, SignedParametersOnlyForTheWebLoginHost)
{
    const QString base = server.baseUrl();
    struct Case
    {
        QString address;
        bool signs;
    };
    const Case cases[] = {
        { base + QStringLiteral("/general/weblogin.php?x=1"), true },
        { base + QStringLiteral("/GENERAL/WebLogin.php"), true },
        { QStringLiteral("http://evil.example/?next=") + base + QStringLiteral("/general/weblogin.php"),
            false },
        { QStringLiteral("http://evil.example/general/weblogin.php"), false },
        { base + QStringLiteral("/general/weblogin.php.evil/"), false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(!ShareLinks::signedWebLoginUrl(c.address, true).isEmpty(), c.signs)
            << c.address.toStdString();
    // The user id and token go only onto the service's own addresses.
    EXPECT_TRUE(
        ShareLinks::tokenUrl(base + QStringLiteral("/p.php"))
            .contains(QStringLiteral("&token=") + UserInfoManager::sharedInstance()->getLoginToken()));
    EXPECT_TRUE(ShareLinks::tokenUrl(QStringLiteral("http://evil.example/p.php"))
                    .startsWith(QStringLiteral("http://evil.example/p.php?userid=&token=&")));
}

// An address that already holds "&userid=" twice loads unchanged.
TEST_F(ShareWebPages, TwiceSignedAddressLoadsUnchanged)
{
    open();
    const QString twice
        = server.baseUrl() + QStringLiteral("/general/weblogin.php?a=1&userid=7&b=2&userid=7&");
    EXPECT_TRUE(web()->navigate(u(twice)));
    EXPECT_EQ(web()->loads().last(), u(twice));
}

// The page's link table, tapped.
TEST_F(ShareWebPages, LinkTable)
{
    platform::StandInShareService clients;
    platform::ShareService::setInstance(&clients);
    open();
    auto *store = UserInfoManager::sharedInstance();
    const QString base = server.baseUrl();

    // WeChat: the four values stored ("body" is its own key, not the end of "sns_body"), the choice
    // sheet; moments sends the moments title.
    EXPECT_FALSE(web()->clickLink(u(QStringLiteral(
        "ui://share_weixin?title=T1&sns_body=S1&body=B1&url=http%253A%252F%252Fx.example%252F"))));
    EXPECT_EQ(store->getWeiXinShareFriendTitle(), QStringLiteral("T1"));
    EXPECT_EQ(store->getWeiXinShareFriendQuanTitle(), QStringLiteral("S1"));
    EXPECT_EQ(store->getWeiXinShareMsg(), QStringLiteral("B1"));
    EXPECT_EQ(store->getWeiXinSharedUrl(), QStringLiteral("http://x.example/"));
    ActionSheet *sheet = page->window()->findChild<ActionSheet *>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), QStringLiteral("选择分享将打开微信客户端"));
    sheet->dismissWithClickedButtonIndex(1);
    EXPECT_EQ(clients.recorded().last(), QStringLiteral("timeline S1 http://x.example/"));
    // An empty value keeps the stored texts.
    EXPECT_FALSE(web()->clickLink(u(QStringLiteral("ui://share_weixin?title=&sns_body=S2&body=B2&url=u"))));
    EXPECT_EQ(store->getWeiXinShareFriendQuanTitle(), QStringLiteral("S1"));
    if (auto *again = page->window()->findChild<ActionSheet *>())
        again->dismissWithClickedButtonIndex(again->cancelButtonIndex());

    // QQ: a news message with its result; a missing value sends nothing.
    EXPECT_FALSE(
        web()->clickLink(u(QStringLiteral("ui://share_qq?title=Q&body=B&url=http%3A%2F%2Fq.example%2F"))));
    EXPECT_EQ(clients.recorded().last(), QStringLiteral("qq Q http://q.example/"));
    const auto before = clients.recorded().size();
    EXPECT_FALSE(web()->clickLink(u(QStringLiteral("ui://share_qq?title=Q&body=&url=x"))));
    EXPECT_EQ(clients.recorded().size(), before);

    // "webview://": only web pages, mended, stacked as entry 0.
    EXPECT_FALSE(web()->clickLink(u(QStringLiteral("webview://http//127.0.0.1:1/help/index.html"))));
    EXPECT_EQ(web()->loads().last(), u(QStringLiteral("http://127.0.0.1:1/help/index.html")));
    EXPECT_EQ(page->pageStack().first(), QStringLiteral("http://127.0.0.1:1/help/index.html"));
    const auto loads = web()->loads().size();
    EXPECT_FALSE(web()->clickLink(u(QStringLiteral("webview://file:///etc/passwd"))));
    EXPECT_EQ(web()->loads().size(), loads);

    // "goto://": to the system, and only web or phone links.
    EXPECT_FALSE(web()->clickLink(u(QStringLiteral("goto://https//m.voxlin.example/"))));
    EXPECT_EQ(opened, QList<QUrl> { u(QStringLiteral("https://m.voxlin.example/")) });
    EXPECT_FALSE(web()->clickLink(u(QStringLiteral("goto://file:///etc/passwd"))));
    EXPECT_EQ(opened.size(), 1);

    // "php?" pages are stacked unless entry 0 is the same page.
    EXPECT_TRUE(web()->clickLink(u(base + QStringLiteral("/share_2/share.php?t=5&from=qq"))));
    EXPECT_TRUE(web()->clickLink(u(base + QStringLiteral("/share_2/share.php?t=4&from=sina"))));
    EXPECT_EQ(page->pageStack().size(), 3);
    EXPECT_TRUE(platform::Analytics::instance()->recorded().contains(QStringLiteral("event:Share_QWShare")));

    // SMS: the texts stored (absent ones empty), the invitation screen pushed.
    EXPECT_FALSE(web()->clickLink(u(QStringLiteral("ui://share_sms?smsmsg=%E6%9D%A5%E5%90%A7"))));
    EXPECT_EQ(store->getSmsSharedMsg(), QStringLiteral("来吧"));
    EXPECT_EQ(store->getSmsSharedUrl(), QString());
    EXPECT_NE(qobject_cast<FriendRecommendView *>(nav->topViewController()), nullptr);
}

// Back walks the stack; from a QQ page with three or more entries it goes further, never past the
// first page.
TEST_F(ShareWebPages, PageStackBackRules)
{
    struct Case
    {
        QStringList stack;
        int dropped;
    };
    const Case cases[] = {
        { { QStringLiteral("a") }, 0 },
        { { QStringLiteral("b"), QStringLiteral("a") }, 1 },
        { { QStringLiteral("qq2"), QStringLiteral("b"), QStringLiteral("a") }, 2 },
        { { QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a") }, 1 },
        { { QStringLiteral("QQ"), QStringLiteral("c"), QStringLiteral("b"), QStringLiteral("a") }, 3 },
        { { QStringLiteral("qq"), QStringLiteral("d"), QStringLiteral("c"), QStringLiteral("b"),
              QStringLiteral("a") },
            3 },
        { { QStringLiteral("qq"), QStringLiteral("e"), QStringLiteral("d"), QStringLiteral("c"),
              QStringLiteral("b"), QStringLiteral("a") },
            4 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(ShareLinks::backDropCount(c.stack), c.dropped) << c.stack.join(u',').toStdString();

    QStringList stack { QStringLiteral("http://h/share.php?t=4") };
    ShareLinks::stackPhpPage(stack, QStringLiteral("http://h/share.php?t=5"));
    EXPECT_EQ(stack.size(), 1);
    ShareLinks::stackPhpPage(stack, QStringLiteral("http://h/other.php?t=5"));
    EXPECT_EQ(stack.size(), 2);
    QStringList empty;
    ShareLinks::stackPhpPage(empty, QStringLiteral("http://h/other.php?t=5"));
    EXPECT_TRUE(empty.isEmpty());

    open();
    web()->clickLink(u(server.baseUrl() + QStringLiteral("/share_2/x.php?from=qq")));
    ASSERT_EQ(page->pageStack().size(), 2);
    page->goBack();
    EXPECT_EQ(page->pageStack().size(), 1);
    EXPECT_EQ(web()->loads().last(), u(server.baseUrl() + QStringLiteral("/share_2/share.php?t=4")));
    EXPECT_EQ(page->title(), QStringLiteral("推荐Voxlin"));
    const auto loads = web()->loads().size();
    page->goBack(); // the first page stays
    EXPECT_EQ(web()->loads().size(), loads);
    EXPECT_EQ(page->pageStack().size(), 1);
}

// The share settings page: its token address, one sign-in, and "ui://close" only when tapped.
TEST_F(ShareWebPages, SettingsPageClosesOnlyWhenTapped)
{
    auto *root = new ViewController;
    nav = new NavigationController(root);
    nav->resize(320, 568);
    nav->show();
    auto *settings = new ShareSettingController;
    nav->pushViewController(settings, false);
    auto *view = static_cast<platform::FakeWebView *>(settings->webView());
    ASSERT_EQ(view->loads().size(), 1);
    const QString first = view->loads().first().toString();
    EXPECT_TRUE(first.startsWith(server.baseUrl() + QStringLiteral("/share_2/setweibo.php?userid=")));
    EXPECT_EQ(fetch(first).status, 200);

    const QString login = server.baseUrl() + QStringLiteral("/general/weblogin.php?goto=setweibo");
    EXPECT_FALSE(view->navigate(u(login)));
    EXPECT_TRUE(settings->authenticated());
    EXPECT_TRUE(view->loads().last().toString().endsWith(QStringLiteral("&goto=setweibo")));
    EXPECT_TRUE(view->navigate(u(login))); // signed once only

    EXPECT_TRUE(view->navigate(u(QStringLiteral("ui://close"))));
    EXPECT_EQ(nav->topViewController(), settings);
    EXPECT_TRUE(renderWidget(nav, QStringLiteral("ShareSettingController")));
    EXPECT_FALSE(view->clickLink(u(QStringLiteral("UI://CLOSE"))));
    EXPECT_EQ(nav->topViewController(), root);
}

// Failures other than a refused load show the overlay; the refused one (code 102) does not.
TEST_F(ShareWebPages, RefusedLoadIsNoFailure)
{
    open();
    web()->finish(false, platform::WebView::kErrorInterrupted);
    EXPECT_FALSE(page->netWrongView()->isVisible());
    web()->finish(false, platform::WebView::kErrorTimedOut);
    EXPECT_TRUE(page->netWrongView()->isVisible());
    EXPECT_TRUE(renderWidget(nav, QStringLiteral("ShareViewController-offline")));
}
