// The service's control listener: faults injected over HTTP and the record of received requests.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <mutex>

#include "core/HttpClient.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"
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

// The upgrade check's reply carries the offer in "upgrate" as the control listener sets it; the
// configuration names the QQ group, the guide pages and the newer packs the control listener announces.
TEST_F(ControlInterface, UpgradeOfferAndConfigurationAreSettable)
{
    auto get = [this](const QString &path) {
        const HttpReply reply = HttpClient::get(server.baseUrl() + path, 5000, {});
        EXPECT_EQ(reply.status, 200) << path.toStdString();
        return QJsonDocument::fromJson(reply.body).object();
    };
    auto control = [this](const QString &path, const QByteArray &body) {
        return HttpClient::post(server.controlUrl() + path, body, 5000, {}).status;
    };
    const struct
    {
        const char *body;
        int upgrade;
        const char *content;
        const char *download;
    } cases[] = {
        { R"({"upgrade":1,"content":"新版本","download":"https://example.org/v2"})", 1, "新版本", "https://example.org/v2" },
        { R"({"upgrade":2})", 2, "", "" },
        { R"({})", 0, "", "" },
    };
    for (const auto &c : cases) {
        ASSERT_EQ(control(QStringLiteral("/control/upgrade"), c.body), 200);
        const QJsonObject reply = get(QStringLiteral("/system/upgrate.php"));
        EXPECT_EQ(reply.value("errno").toInt(-1), 0);
        EXPECT_FALSE(reply.contains("upgrade")) << "the offer sits in \"upgrate\"";
        const QJsonObject offer = reply.value("upgrate").toObject();
        EXPECT_EQ(offer.value("upgrade").toInt(-1), c.upgrade) << c.body;
        EXPECT_EQ(offer.value("content").toString(), QString::fromUtf8(c.content));
        EXPECT_EQ(offer.value("download").toString(), QLatin1String(c.download));
        EXPECT_EQ(get(QStringLiteral("/system/gkconfig.php")).value("upgrate").toObject(), offer);
    }

    ASSERT_EQ(control(QStringLiteral("/control/resources"), R"({"newmusic":7,"newtheme":9})"), 200);
    const QJsonObject config = get(QStringLiteral("/system/gkconfig.php"));
    EXPECT_EQ(config.value("newmusic").toInt(), 7);
    EXPECT_EQ(config.value("newtheme").toInt(), 9);
    EXPECT_FALSE(config.value("qqgroup").toString().isEmpty());
    for (const char *key : { "hd_url", "sd_url" }) {
        const QString page = config.value(QLatin1String(key)).toString();
        ASSERT_TRUE(page.startsWith(server.baseUrl())) << key << " " << page.toStdString();
        const HttpReply served = HttpClient::get(page, 5000, {});
        EXPECT_EQ(served.status, 200) << key;
        EXPECT_TRUE(served.body.contains("Voxlin"));
    }
}

} // namespace

// No text message leaves the service: each code it sends is one line on its output, with the number as
// the request gave it reduced to number characters, so that a request cannot write lines of its own.
TEST(ServiceSmsLog, EachCodeSentIsOneLineOfItsOutput)
{
    std::mutex mutex;
    QStringList lines;
    WebApiServer server;
    WebApiServer::Options options;
    options.smsLog = [&](const QString &line) {
        std::lock_guard lock(mutex);
        lines.append(line);
    };
    ASSERT_TRUE(server.start(options));
    DeploymentConfig::setValue(QStringLiteral("webBaseUrl"), server.baseUrl());
    QString reply;
    ASSERT_TRUE(requestRegSendCode(
        QStringLiteral("13900000009"), QStringLiteral("0086"), QStringLiteral("sms"), &reply));
    ASSERT_TRUE(requestLoginSendCode(
        QStringLiteral("13800000001"), QStringLiteral("0086"), QStringLiteral("sms"), &reply));
    ASSERT_TRUE(requestRegSendCode(
        QStringLiteral("139\n短信验证码 1"), QStringLiteral("0086"), QStringLiteral("sms"), &reply));
    // A number that is not an account gets no reset code, and nothing is told.
    requestLoginSendCode(
        QStringLiteral("13900000008"), QStringLiteral("0086"), QStringLiteral("sms"), &reply);
    auto &db = server.database();
    const QStringList expected {
        QStringLiteral("短信验证码 13900000009: ") + db.lastCode(QStringLiteral("13900000009")),
        QStringLiteral("短信验证码 13800000001: ") + db.lastCode(QStringLiteral("13800000001")),
        QStringLiteral("短信验证码 139???????1: ") + db.lastCode(QStringLiteral("139\n短信验证码 1")),
    };
    std::lock_guard lock(mutex);
    EXPECT_EQ(lines, expected);
    for (const QString &line : std::as_const(lines))
        EXPECT_FALSE(line.contains(u'\n'));
    server.stop();
}

// The call check answers only a question about one call, and only of the asker's own calls (the SIP
// side says which); a SIP side that cannot say counts the call as alive.
using ServiceCallCheck = WebServiceFixture;

TEST_F(ServiceCallCheck, AnswersOneCallOfTheAsker)
{
    storeAccount();
    ASSERT_TRUE(webLogin());
    const QString self = UserInfoManager::sharedInstance()->getLoginUserId();
    const auto ask = [](const QString &query) {
        const QString text
            = apiGetRequest(webBaseUrl() + QStringLiteral("/cluster/check_call.php?") + query, 5);
        return QJsonDocument::fromJson(text.toUtf8()).object();
    };
    const struct
    {
        const char *label;
        QString query;
        bool sipSide;
        int errorNumber;
        const char *exist;
    } cases[] = {
        { "no id", QString(), true, 400, "" },
        { "both ids", QStringLiteral("callid=a&meetcallid=meet_1_1"), true, 400, "" },
        { "an id over the bound", QStringLiteral("callid=") + QString(513, u'x'), true, 400, "" },
        { "the asker's call", QStringLiteral("callid=mine"), true, 0, "true" },
        { "another's call", QStringLiteral("callid=theirs"), true, 0, "false" },
        { "the asker's room", QStringLiteral("meetcallid=meet_1_1"), true, 0, "true" },
        { "a room without him", QStringLiteral("meetcallid=meet_2_2"), true, 0, "false" },
        { "no SIP side to ask", QStringLiteral("callid=theirs"), false, 0, "true" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.sipSide) {
            server.setSipSide({ {}, {}, {},
                [self](const QString &user, const QString &id) { return user == self && id == u"mine"; },
                [self](const QString &user, const QString &room) {
                    return user == self && room == u"meet_1_1";
                } });
        } else {
            server.setSipSide({});
        }
        const QJsonObject reply = ask(c.query);
        EXPECT_EQ(reply.value(QStringLiteral("errno")).toInt(), c.errorNumber);
        EXPECT_EQ(reply.value(QStringLiteral("exist")).toString(), QLatin1String(c.exist));
    }
    server.setSipSide({});
}
