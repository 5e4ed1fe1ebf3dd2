// The growth-level page in the real web engine, loaded from the local service with the signed-in user's
// id and token: the service checks them and answers the level table.
#include <gtest/gtest.h>

#include "core/WebApi.h"
#include "friends/screens/GrowthLevelViewController.h"
#include "platform/webengine/WebEngineView.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"

namespace {

class GrowthPageEngine : public WebServiceFixture
{
};

TEST_F(GrowthPageEngine, LoadsTheServicePage)
{
    storeAccount("13800000001");
    ASSERT_TRUE(webLogin());
    platform::installWebEngineViews();
    int finished = 0;
    bool finishedOk = false;
    GrowthLevelViewController page;
    page.resize(320, 504);
    page.show();
    page.loadViewIfNeeded();
    QObject::connect(page.webView(), &platform::WebView::loadFinished, [&](bool ok) {
        ++finished;
        finishedOk = ok;
    });
    ASSERT_TRUE(testutil::waitUntil([&] { return finished > 0; }, 30000));
    EXPECT_TRUE(finishedOk);
    QString text;
    page.webView()->toPlainText([&text](const QString &t) { text = t.isEmpty() ? QStringLiteral(" ") : t; });
    ASSERT_TRUE(testutil::waitUntil([&] { return !text.isEmpty(); }, 10000));
    EXPECT_TRUE(text.contains(QStringLiteral("成长等级细则"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("游民")));
    EXPECT_TRUE(trail().contains(QStringLiteral("main /share_2/growupgrade.php")));
    platform::WebView::setMaker(nullptr);
}

} // namespace
