#include <gtest/gtest.h>

#include "core/DeploymentConfig.h"
#include "platform/WebView.h"
#include "platform/webengine/WebEngineView.h"
#include "service/WebApiServer.h"
#include "settings/HelpForSoftware.h"
#include "support/Renders.h"
#include "support/TestUtil.h"
#include "ui/NetWrongView.h"

// The help page of the service on the real engine, offscreen: it loads, and its text is the service's.
TEST(HelpPageEngine, LoadsTheServiceHelpPage)
{
    WebApiServer server;
    ASSERT_TRUE(server.start(WebApiServer::Options()));
    DeploymentConfig::setValue(QStringLiteral("webBaseUrl"), server.baseUrl());
    platform::installWebEngineViews();
    {
        HelpForSoftware page;
        page.resize(320, 504);
        page.show();
        int finished = 0;
        bool finishedOk = false;
        QObject::connect(page.webView(), &platform::WebView::loadFinished, [&](bool ok) {
            ++finished;
            finishedOk = ok;
        });
        page.loadViewIfNeeded();
        ASSERT_TRUE(testutil::waitUntil([&] { return finished > 0; }, 30000));
        EXPECT_TRUE(finishedOk) << page.webView()->errorCode();
        EXPECT_FALSE(page.netWrongView()->isVisible());
        QString text;
        page.webView()->toPlainText(
            [&text](const QString &t) { text = t.isEmpty() ? QStringLiteral(" ") : t; });
        ASSERT_TRUE(testutil::waitUntil([&] { return !text.isEmpty(); }, 10000));
        EXPECT_TRUE(text.contains(QStringLiteral("Voxlin用户帮助"))) << text.toStdString();
        EXPECT_TRUE(renderWidget(&page, QStringLiteral("HelpForSoftware")));
    }
    platform::WebView::setMaker(nullptr);
    server.stop();
}
