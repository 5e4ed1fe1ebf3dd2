// The growth-level page in the real web engine, loaded from the local service with the signed-in user's
// id and token: the service checks them and answers the level table, or its refusal.
#include <gtest/gtest.h>

#include <algorithm>

#include <QLabel>

#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "friends/screens/GrowthLevelViewController.h"
#include "platform/gui/webengine/WebEngineView.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"

namespace {

class GrowthPageEngine : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount("13800000001");
        ASSERT_TRUE(webLogin());
        platform::installWebEngineViews();
    }
    void TearDown() override
    {
        platform::WebView::setMaker(nullptr);
        WebServiceFixture::TearDown();
    }
    // Opens the page, waits for its load and answers the text it shows.
    QString loadedText(GrowthLevelViewController &page)
    {
        int finished = 0;
        page.resize(320, 504);
        page.show();
        page.loadViewIfNeeded();
        QObject::connect(page.webView(), &platform::WebView::loadFinished, [&](bool ok) {
            ++finished;
            finishedOk = ok;
        });
        if (!testutil::waitUntil([&] { return finished > 0; }, 30000))
            return {};
        QString text;
        page.webView()->toPlainText(
            [&text](const QString &t) { text = t.isEmpty() ? QStringLiteral(" ") : t; });
        testutil::waitUntil([&] { return !text.isEmpty(); }, 30000);
        return text;
    }
    bool finishedOk = false;
};

TEST_F(GrowthPageEngine, LoadsTheServicePage)
{
    GrowthLevelViewController page;
    const QString text = loadedText(page);
    EXPECT_TRUE(finishedOk);
    EXPECT_TRUE(text.contains(QStringLiteral("成长等级细则"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("游民")));
    EXPECT_TRUE(trail().contains(QStringLiteral("main /share_2/growupgrade.php")));
}

// A token the service no longer takes: the page shows the service's 489 refusal and the retry tip, never
// the level table.
TEST_F(GrowthPageEngine, AStaleTokenGetsTheRefusalAndNoLevelTable)
{
    UserInfoManager::sharedInstance()->setLoginToken(QStringLiteral("stale"));
    GrowthLevelViewController page;
    const QString text = loadedText(page);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("成长等级细则"))) << text.toStdString();
    EXPECT_TRUE(trail().contains(QStringLiteral("main /share_2/growupgrade.php")));
    // The engine takes the refusal as a failed load: the page offers its retry tip.
    EXPECT_FALSE(finishedOk);
    EXPECT_TRUE(text.contains(QStringLiteral("登录已过期"))) << text.toStdString();
    const auto labels = page.findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
        [](QLabel *l) { return l->isVisible() && l->text() == QStringLiteral("加载失败,请重试"); }));
}

} // namespace
