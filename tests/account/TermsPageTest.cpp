/*
 * Drives ProtocolViewController through its loading, failed and offline states, mostly without a
 * real browser. The fixture swaps the web view maker for one that builds a recording fake, so a
 * test reads the requested loads from it and decides itself when a load finishes and how. The
 * global networkReachableFlag stands for the network and has to be set before the page opens. Two
 * tests go further: one pushes the page inside the launched app window to check its geometry, the
 * other loads it with the real engine from a local server.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include "account/ProtocolViewController.h"
#include "shell/VoxlAppDelegate.h"
#include "platform/gui/WebView.h"
#include "platform/gui/webengine/WebEngineView.h"
#include "support/EnginePage.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"
#include "ui/LoadingSpinner.h"
#include "ui/NavigationStack.h"
#include "ui/NetWrongView.h"
#include "ui/QvProgressHUD.h"

namespace {

// The terms screen over a recording web view: what it asks to load and how it answers a finished or
// failed load.
class TermsPage : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes up first and comes down last. The maker must be in place before a
        // page is built, as web() relies on the page holding a fake.
        WebServiceFixture::SetUp();
        platform::WebView::setMaker([](QWidget *parent) { return new platform::FakeWebView(parent); });
    }
    void TearDown() override
    {
        // The page goes before the maker and the service it was opened with. Deleting is harmless
        // when a test never called open(), since page is then null. The flag is global, so a test
        // that leaves it at 0 would otherwise make the next one start offline.
        delete page;
        networkReachableFlag = 1;
        platform::WebView::setMaker(nullptr);
        WebServiceFixture::TearDown();
    }
    void open()
    {
        page = new ProtocolViewController;
        page->resize(320, 504);
        page->show();
        page->loadViewIfNeeded();
    }
    // The cast is unchecked: it holds only for a page created while the maker from SetUp is
    // installed.
    platform::FakeWebView *web() const { return static_cast<platform::FakeWebView *>(page->webView()); }

    ProtocolViewController *page = nullptr;
};

} // namespace

TEST_F(TermsPage, OfflineAtOpeningShowsNoticeAndOverlayThenRetryLoads)
{
    networkReachableFlag = 0;
    open();
    EXPECT_TRUE(web()->loads().isEmpty());
    EXPECT_TRUE(page->netWrongView()->isVisible());
    EXPECT_FALSE(page->activeView()->isVisible());
    auto *hud = QvProgressHUD::existingInstance();
    ASSERT_TRUE(hud && hud->isShowing());
    EXPECT_FALSE(hud->labelText().isEmpty());
    EXPECT_TRUE(page->navigationItem().rightItems.isEmpty());
    EXPECT_TRUE(renderWidget(page, QStringLiteral("ProtocolViewController-offline")));

    // The network has to be back before the tap, because the retry is expected to issue the first
    // load of this page.
    networkReachableFlag = 1;
    QTest::mouseClick(page->netWrongView()->tapButton(), Qt::LeftButton);
    ASSERT_EQ(web()->loads().size(), 1);
    EXPECT_EQ(web()->loads().at(0), QUrl(webBaseUrl() + QStringLiteral("/user/policy.html")));
    EXPECT_EQ(web()->lastTimeoutMs(), 20000);
    EXPECT_FALSE(page->netWrongView()->isVisible());
    EXPECT_TRUE(page->activeView()->isAnimating());

    web()->finish(true);
    EXPECT_FALSE(page->activeView()->isVisible());
    EXPECT_FALSE(page->netWrongView()->isVisible());
    ASSERT_FALSE(web()->scripts().isEmpty());
    EXPECT_TRUE(web()->scripts().last().contains(QStringLiteral("webkitTouchCallout='none'")));
}

TEST_F(TermsPage, FailedLoadShowsTheOverlayAndOnlyWebPagesLoad)
{
    open();
    ASSERT_EQ(web()->loads().size(), 1);
    web()->finish(false);
    EXPECT_TRUE(page->netWrongView()->isVisible());
    EXPECT_FALSE(page->activeView()->isAnimating());
    EXPECT_EQ(page->webView()->contextMenuPolicy(), Qt::NoContextMenu);

    // The expected answer of clickLink for each address: http and https go through, whatever the
    // host, while file, javascript, data and the voxlin scheme are refused.
    struct Case
    {
        const char *url;
        bool loads;
    };
    const Case cases[] = {
        { "http://127.0.0.1/user/other.html", true },
        { "https://example.org/terms", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "voxlin://call/10086", false },
        { "data:text/html,<b>x</b>", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(web()->clickLink(QUrl(QString::fromLatin1(c.url))), c.loads) << c.url;
}

// Opened as the app opens it: pushed on the signed-out navigation stack of the 320 x 568 window, built
// before it has its size there. The offline page covers the screen and its lines sit centred, whole.
TEST_F(TermsPage, TheOfflinePageFillsTheScreenPushedInTheWindow)
{
    networkReachableFlag = 0;
    auto *app = VoxlAppDelegate::sharedInstance();
    // A failed ASSERT returns from the test at once, so the guard is what shuts the delegate down
    // on every way out.
    const auto relaunchLater = qScopeGuard([] { VoxlAppDelegate::shutDown(); });
    app->didFinishLaunching();
    QWidget *window = app->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    NavigationStack *stack = app->entryViewController()->navigationController();
    ASSERT_NE(stack, nullptr);
    QPointer<ProtocolViewController> screen = new ProtocolViewController;
    stack->pushViewController(screen, true);

    NetWrongView *offline = screen->netWrongView();
    ASSERT_TRUE(offline->isVisible());
    EXPECT_EQ(offline->geometry(), screen->rect());
    const QRect windowRect = window->rect();
    for (QLabel *line : { offline->titleLabel(), offline->hintLabel() }) {
        SCOPED_TRACE(line->text().toStdString());
        // Label positions are relative to their parents, so they are mapped to the window before
        // being compared with its rectangle.
        const QRect inWindow(line->mapTo(window, QPoint(0, 0)), line->size());
        EXPECT_TRUE(windowRect.contains(inWindow)) << "inside the window";
        // QRect centres are whole pixels: in a 320 wide window the centre is 159, and a 300 wide
        // label at x 10 spans 10 to 309, which also gives 159.
        EXPECT_EQ(inWindow.center().x(), windowRect.center().x()) << "centred";
        EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->width()) << "whole";
    }
    const QRect picture(
        offline->pictureLabel()->mapTo(window, QPoint(0, 0)), offline->pictureLabel()->size());
    EXPECT_TRUE(windowRect.contains(picture));
    EXPECT_LT(picture.bottom(), offline->titleLabel()->mapTo(window, QPoint(0, 0)).y()) << "above the lines";
    EXPECT_EQ(QApplication::widgetAt(window->mapToGlobal(windowRect.center())), offline->tapButton())
        << "a tap anywhere tries again";
}

TEST(TermsPageEngine, LoadsTheServicePage)
{
    WebApiServer server;
    WebApiServer::Options options;
    ASSERT_TRUE(server.start(options));
    DeploymentConfig::setValue(QStringLiteral("webBaseUrl"), server.baseUrl());
    platform::installWebEngineViews();
    {
        // The inner scope destroys the page, and its engine view, before the maker is reset and
        // the server stops.
        ProtocolViewController page;
        page.resize(320, 504);
        page.show();
        EXPECT_TRUE(testutil::engineLoadShows(
            page.webView(), [&page] { page.loadViewIfNeeded(); }, QStringLiteral("使用协议")));
        EXPECT_FALSE(page.netWrongView()->isVisible());
        EXPECT_TRUE(renderWidget(&page, QStringLiteral("ProtocolViewController")));
    }
    platform::WebView::setMaker(nullptr);
    server.stop();
}
