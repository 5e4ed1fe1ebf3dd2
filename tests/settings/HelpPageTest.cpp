#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "core/WebApi.h"
#include "platform/gui/WebView.h"
#include "settings/HelpForSoftware.h"
#include "support/Renders.h"
#include "ui/LoadingSpinner.h"
#include "ui/NetWrongView.h"
#include "ui/QvProgressHUD.h"

namespace {

class HelpPage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page = std::make_unique<HelpForSoftware>();
        page->resize(320, 504);
        page->show();
        page->loadViewIfNeeded();
    }
    platform::FakeWebView *web() const { return static_cast<platform::FakeWebView *>(page->webView()); }

    std::unique_ptr<HelpForSoftware> page;
};

} // namespace

// The page loads the service's help address; a failure shows the overlay and the notice, a tap on the
// overlay loads again, and the overlay stays until a load finishes.
TEST_F(HelpPage, FailureShowsOverlayUntilARetryFinishes)
{
    ASSERT_EQ(web()->loads().size(), 1);
    EXPECT_EQ(web()->loads().at(0), QUrl(webBaseUrl() + QStringLiteral("/help/index.html")));
    EXPECT_TRUE(page->activeView()->isAnimating());

    web()->finish(false, platform::WebView::kErrorTimedOut);
    EXPECT_TRUE(page->netWrongView()->isVisible());
    EXPECT_FALSE(page->activeView()->isVisible());
    auto *hud = QvProgressHUD::existingInstance();
    ASSERT_TRUE(hud && hud->isShowing());
    EXPECT_EQ(hud->labelText(), QStringLiteral("网络异常,请稍后再试!"));
    EXPECT_TRUE(renderWidget(page.get(), QStringLiteral("HelpForSoftware-offline")));

    QTest::mouseClick(page->netWrongView()->tapButton(), Qt::LeftButton);
    ASSERT_EQ(web()->loads().size(), 2);
    EXPECT_TRUE(page->netWrongView()->isVisible());
    web()->finish(true);
    EXPECT_FALSE(page->netWrongView()->isVisible());
    EXPECT_FALSE(page->activeView()->isVisible());
    ASSERT_FALSE(web()->scripts().isEmpty());
    EXPECT_TRUE(web()->scripts().last().contains(QStringLiteral("webkitTouchCallout='none'")));
}

// A tapped link does nothing; the page's own loads (redirects) go on, but only to web pages.
TEST_F(HelpPage, TappedLinksDoNotOpen)
{
    const QString base = webBaseUrl();
    EXPECT_FALSE(web()->clickLink(QUrl(base + QStringLiteral("/help/other.html"))));
    EXPECT_FALSE(web()->clickLink(QUrl(QStringLiteral("http://m.voxlin.example/faq"))));
    EXPECT_TRUE(web()->navigate(QUrl(base + QStringLiteral("/help/index.html#top"))));
    EXPECT_FALSE(web()->navigate(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_EQ(web()->loads().size(), 2);
    // The engine reports a refused navigation as interrupted: no offline overlay for it.
    web()->finish(false, platform::WebView::kErrorInterrupted);
    EXPECT_FALSE(page->netWrongView()->isVisible());
}
