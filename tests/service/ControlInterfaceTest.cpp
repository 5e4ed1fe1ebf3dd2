// The service's control listener: faults injected over HTTP and the record of received requests.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "core/HttpClient.h"
#include "support/WebServiceFixture.h"

namespace {

using ControlInterface = WebServiceFixture;

TEST_F(ControlInterface, InjectsFaultsAndReportsRequestsWithoutSecrets)
{
    const HttpReply bad = HttpClient::post(server.controlUrl() + QStringLiteral("/control/fault"),
                                           R"({"kind":"nonsense"})", 5000, {});
    EXPECT_EQ(bad.status, 400);
    const HttpReply added = HttpClient::post(server.controlUrl() + QStringLiteral("/control/fault"),
                                             R"({"kind":"500","listener":"main","path":"/user/login.php"})", 5000, {});
    ASSERT_EQ(added.status, 200);

    storeAccount();
    ASSERT_TRUE(webLogin()); // the main host fails once, the fallback host signs in

    const HttpReply listed = HttpClient::get(server.controlUrl() + QStringLiteral("/control/requests"), 5000, {});
    ASSERT_EQ(listed.status, 200);
    const QJsonArray requests = QJsonDocument::fromJson(listed.body).array();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].toObject().value("listener").toString(), QStringLiteral("main"));
    EXPECT_EQ(requests[1].toObject().value("listener").toString(), QStringLiteral("fallback"));
    EXPECT_FALSE(listed.body.contains(UserInfoManager::sharedInstance()->getLoginToken().toUtf8()));

    // The web listeners do not serve the control paths.
    const HttpReply onWeb = HttpClient::get(server.baseUrl() + QStringLiteral("/control/requests"), 5000, {});
    EXPECT_EQ(onWeb.status, 404);
}

} // namespace
