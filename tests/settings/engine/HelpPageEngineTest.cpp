/*
 * Runs the help page against a service started in the test, with the base URL pointed at it, and
 * expects the service's own text to show while the network-error view stays hidden.
 */
#include <gtest/gtest.h>

#include "core/DeploymentConfig.h"
#include "platform/gui/WebView.h"
#include "platform/gui/webengine/WebEngineView.h"
#include "service/WebApiServer.h"
#include "settings/HelpForSoftware.h"
#include "support/EnginePage.h"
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
        // The inner block ends the page's life before the view maker is reset and the server it
        // loads from is stopped.
        HelpForSoftware page;
        page.resize(320, 504);
        page.show();
        EXPECT_TRUE(testutil::engineLoadShows(
            page.webView(), [&page] { page.loadViewIfNeeded(); }, QStringLiteral("Voxlin用户帮助")));
        EXPECT_FALSE(page.netWrongView()->isVisible());
        EXPECT_TRUE(renderWidget(&page, QStringLiteral("HelpForSoftware")));
    }
    platform::WebView::setMaker(nullptr);
    server.stop();
}
