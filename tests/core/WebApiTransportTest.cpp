// The web API transport against the local service: web login, token renewal, fallback host, reply
// judgement and reply cache.
#include <QFile>

#include <atomic>
#include <thread>
#include <vector>

#include "support/WebServiceFixture.h"
#include "core/CommonHelpers.h"
#include "core/MyLog.h"
#include "core/SessionHooks.h"
#include "core/WebApiEndpoints.h"
#include "core/WebApiHooks.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"
#include "support/TestUtil.h"

namespace {

using WebApiTransport = WebServiceFixture;

const QString kResources = QStringLiteral("/api/resource_list.php");

TEST_F(WebApiTransport, WebLoginStoresUserIdTokenAndContactFlags)
{
    storeAccount();
    QVariantMap reply;
    ASSERT_TRUE(webLogin(&reply));

    auto *store = UserInfoManager::sharedInstance();
    EXPECT_EQ(store->getLoginUserId(), QStringLiteral("100001"));
    // Compared with the service's own record, so the stored token is the one it will accept on
    // later requests.
    EXPECT_EQ(store->getLoginToken(), server.database().userById(QStringLiteral("100001"))->token);
    EXPECT_TRUE(store->getUploadAddressBookStatus());
    // The service holds none of this user's address book yet, so it asks for all of it.
    EXPECT_TRUE(store->getAllUploadStatus());
    EXPECT_EQ(reply.value(QStringLiteral("errno")).toInt(), 0);

    // The password travels only as its login digest.
    const ApiRequest login = server.received().constLast();
    // The service sees the digest under the same parameter name; the query is searched for the
    // clear text as well.
    EXPECT_EQ(login.params.value(QStringLiteral("passwd")), login_password_digest(QStringLiteral("demo1234")));
    EXPECT_FALSE(login.rawQuery.contains(QStringLiteral("demo1234")));
    EXPECT_FALSE(login.userAgent.isEmpty());
}

TEST_F(WebApiTransport, RejectedPasswordHandsBackReplyOrSignsOut)
{
    // The mobile number exists on the service, so the refusal is about the password alone.
    storeAccount("13800000001", "wrong-password");
    QVariantMap reply;
    // With a reply pointer the refusal is handed to the caller, who finds errno 403 in it.
    EXPECT_FALSE(webLogin(&reply));
    EXPECT_EQ(reply.value(QStringLiteral("errno")).toInt(), 403);

    int logouts = 0;
    QString presentedFor;
    // Set after the first call, so the single logout counted belongs to the call without a reply
    // pointer.
    SessionHooks::instance().sipLogout = [&] { ++logouts; };
    WebApiHooks::instance().presentLoginController = [&](const QString &user) { presentedFor = user; };
    // Without a reply pointer nobody would see the refusal, so webLogin itself signs out the SIP
    // side and asks for the login screen, naming the stored account.
    EXPECT_FALSE(webLogin());
    EXPECT_EQ(logouts, 1);
    EXPECT_EQ(presentedFor, QStringLiteral("13800000001"));
}

TEST_F(WebApiTransport, ExpiredTokenCausesOneWebLoginAndOneResend)
{
    storeAccount();
    ASSERT_TRUE(webLogin());
    const QString oldToken = UserInfoManager::sharedInstance()->getLoginToken();
    // Only the service's side expires. The client still holds the old token and learns of it from
    // the refusal.
    server.database().expireTokens();
    server.clearReceived();

    QString out;
    ASSERT_TRUE(fetchResourceList(2, &out));
    // The refused request, one sign-in, then the same request again, all on the main host: a
    // renewed token makes the fallback unnecessary.
    EXPECT_EQ(trail(), (QStringList{"main " + kResources, "main /user/login.php", "main " + kResources}));
    EXPECT_NE(UserInfoManager::sharedInstance()->getLoginToken(), oldToken);
    // The resend carried the renewed token.
    EXPECT_EQ(server.received().constLast().apiUserId, QStringLiteral("100001"));
    EXPECT_TRUE(isApiReplySuccess(out));
}

// Each sign-in retires the token before it: requests refused together must not each sign in, or every
// renewal expires the token the others were just given.
TEST_F(WebApiTransport, RequestsRefusedTogetherSignInOnceAndAllGoThrough)
{
    storeAccount();
    ASSERT_TRUE(webLogin());
    // All the threads start from the same dead token, so several can be refused before any of them
    // has renewed it.
    server.database().expireTokens();
    server.clearReceived();

    constexpr int kRequests = 6;
    std::atomic<int> done { 0 };
    std::atomic<int> succeeded { 0 };
    std::vector<std::thread> requests;
    for (int i = 0; i < kRequests; ++i) {
        requests.emplace_back([&] {
            // Each thread writes its own reply string; only the two atomic counters are shared.
            QString out;
            if (fetchResourceList(2, &out) && isApiReplySuccess(out))
                ++succeeded;
            // Raised after the success counter, so once done reaches kRequests the other count is
            // final.
            ++done;
        });
    }
    // The result is kept and asserted only after the joins. An ASSERT that returned here would
    // destroy threads that are still joinable, and that ends the whole process.
    const bool ended = testutil::waitUntil([&] { return done.load() == kRequests; }, 60000);
    for (std::thread &request : requests)
        request.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(succeeded.load(), kRequests);
    // Only the sign-ins are counted, because the number of resource requests depends on timing: a
    // thread that starts after the renewal goes out with the new token and is never refused.
    EXPECT_EQ(trail().count(QStringLiteral("main /user/login.php")), 1) << trail().join(u' ').toStdString();
}

TEST_F(WebApiTransport, SecondExpiryAfterRenewalMovesToFallbackHost)
{
    storeAccount();
    ASSERT_TRUE(webLogin());
    // A count of -1 does not run out after one request, so the resend is refused too. Only the
    // main host is named, which leaves the fallback free to answer.
    server.faults().add({FaultInjector::Kind::TokenExpired, QStringLiteral("main"), kResources, -1, 0});
    server.clearReceived();

    QString out;
    ASSERT_TRUE(fetchResourceList(2, &out));
    // The second refusal is also followed by a sign-in, but the request then goes to the fallback
    // host instead of trying the main one a third time. That bounds the renewals when a host
    // refuses every token.
    EXPECT_EQ(trail(), (QStringList{"main " + kResources, "main /user/login.php", "main " + kResources,
                                    "main /user/login.php", "fallback " + kResources}));
}

TEST_F(WebApiTransport, MainHostFaultsAndWhatFollowsThem)
{
    struct Case
    {
        const char *label;
        FaultInjector::Kind kind;
        bool success;
        // The requests in the order the service received them, as "listener path".
        QStringList trail;
    };
    const QString res = "main " + kResources;
    const Case cases[] = {
        {"status 500 moves to the fallback host", FaultInjector::Kind::ServerError, true,
         {res, "fallback " + kResources}},
        // A 200 reply is taken as it is; the endpoint then judges it invalid.
        {"malformed body", FaultInjector::Kind::MalformedJson, false, {res}},
        {"token expired renews and resends", FaultInjector::Kind::TokenExpired, true,
         {res, "main /user/login.php", res}},
    };
    storeAccount();
    ASSERT_TRUE(webLogin());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Drops what an earlier row may have left. The new fault lasts for one request, so a
        // resend to the main host gets a good answer.
        server.faults().clear();
        server.faults().add({c.kind, QStringLiteral("main"), kResources, 1, 0});
        server.clearReceived();
        QString out;
        EXPECT_EQ(fetchResourceList(1, &out), c.success);
        EXPECT_EQ(trail(), c.trail);
    }
}

TEST_F(WebApiTransport, ConfigurationHostUrlIsResentUnchanged)
{
    // The configuration host is not the web host here, so the fallback rebuild leaves its URL alone.
    DeploymentConfig::setValue(QStringLiteral("configBaseUrl"), server.fallbackUrl());
    // Here the fallback listener plays the configuration host. The fault covers two requests, the
    // first try and its repeat, so the call fails as a whole.
    server.faults().add({FaultInjector::Kind::ServerError, QStringLiteral("fallback"), QString(), 2, 0});
    server.clearReceived();
    QString out;
    EXPECT_FALSE(fetchUpgradeInfo(&out));
    // The repeat is still made, but to the same address: both entries name the same listener and
    // path.
    EXPECT_EQ(trail(), (QStringList{"fallback /system/upgrate.php", "fallback /system/upgrate.php"}));
}

TEST_F(WebApiTransport, TransportFailureIsAFailureNeverErrnoZero)
{
    // Started and stopped again to get an address on which nothing listens any more, so that
    // connecting fails.
    WebApiServer closed;
    ASSERT_TRUE(closed.start({}));
    const QString deadUrl = closed.baseUrl();
    closed.stop();
    DeploymentConfig::setValue(QStringLiteral("webBaseUrl"), deadUrl);
    // The saved address is changed along with the configured one, so that fetchResourceList below
    // does not reach the live service through either.
    UserInfoManager::sharedInstance()->saveIpWebUrl(deadUrl);

    QString out;
    EXPECT_EQ(apiGetCached(deadUrl + kResources, &out), kWebApiFailure);
    // A transport failure fills the output with a fixed reply that parses like any other and has a
    // non-zero errno. Code that looks only at errno therefore cannot take it for success.
    EXPECT_EQ(out, kNetworkErrorReply);
    EXPECT_FALSE(isApiReplySuccess(out));
    EXPECT_NE(parseApiReply(out)->value(QStringLiteral("errno")).toInt(), 0);
    EXPECT_FALSE(fetchResourceList(1, &out));
    // A text that is not a URL fails the same way and is never sent.
    EXPECT_EQ(apiGetCached(QStringLiteral("http://127.0.0.1:1/a b"), &out), kWebApiFailure);
}

TEST_F(WebApiTransport, SlowReplyEndsAtTheTimeOut)
{
    // Far shorter than the 10000 for which the fault holds each reply, so the call can only end by
    // the time-out. The fault does not run out, so a repeat would be held as well.
    setWebApiTimeoutForTesting(300);
    server.faults().add({FaultInjector::Kind::Slow, QString(), QStringLiteral("/system/upgrate.php"), -1, 10000});
    QString out;
    EXPECT_EQ(apiGetCached(server.baseUrl() + QStringLiteral("/system/upgrate.php"), &out), kWebApiFailure);
    EXPECT_EQ(out, kNetworkErrorReply);
}

TEST(WebApiReply, ValidityFollowsTheTextSearch)
{
    struct Case
    {
        const char *text;
        bool valid;
    };
    // A text is valid if it parses as JSON and has the words errno and content anywhere in it, not
    // necessarily as keys. So the "msg" row and the array pass, while the row without its closing
    // brace fails although both words are there. Valid therefore does not mean successful.
    const Case cases[] = {
        {"", false},
        {"not json", false},
        {"{\"errno\":0}", false},
        {"{\"errno\":0,\"content\":\"\"}", true},
        {"{\"msg\":\"errno and content\"}", true},
        {"{\"errno\":0,\"content\":\"x\"", false},
        {"[\"errno\",\"content\"]", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isApiResponseValid(QString::fromUtf8(c.text)), c.valid) << c.text;
}

TEST_F(WebApiTransport, LastGoodReplyIsCachedUnderPathAndQuery)
{
    storeAccount();
    ASSERT_TRUE(webLogin());
    // The key is path and query with "_lastString" appended. The host is left out, so a reply from
    // either host is kept under the same entry.
    const QString key = QStringLiteral("/api/resource_list.php?type=2&page=1&limit=100_lastString");
    EXPECT_EQ(replyCacheKey(server.baseUrl() + QStringLiteral("/api/resource_list.php?type=2&page=1&limit=100")), key);
    auto *store = UserInfoManager::sharedInstance();

    QString out;
    ASSERT_TRUE(fetchResourceList(2, &out));
    EXPECT_EQ(store->defaultsValue(key).toString(), out);

    // A failed request leaves the cache alone.
    server.faults().add({FaultInjector::Kind::ServerError, QString(), kResources, 2, 0});
    // The fault covers both the main host and the fallback, so no good reply arrives and the entry
    // of the first request has to survive.
    EXPECT_FALSE(fetchResourceList(2, &out));
    EXPECT_TRUE(isApiReplySuccess(store->defaultsValue(key).toString()));

    // The later of two good replies wins.
    server.faults().add({FaultInjector::Kind::MalformedJson, QStringLiteral("main"), kResources, 1, 0});
    QString second;
    // Calls the transport directly because it takes any 200 reply as good, whereas
    // fetchResourceList would go on to judge the malformed body and report a failure.
    EXPECT_EQ(apiGetCached(server.baseUrl() + QStringLiteral("/api/resource_list.php?type=2&page=1&limit=100"),
                           &second),
              kWebApiSuccess);
    EXPECT_EQ(store->defaultsValue(key).toString(), second);
    // The two bodies differ, so the comparison above really shows an overwritten entry.
    EXPECT_NE(second, out);
}

TEST_F(WebApiTransport, SecretsNeverReachTheLog)
{
    storeAccount();
    ASSERT_TRUE(webLogin());
    // Forces a refusal and a renewal, so the log also covers a second sign-in and a second token.
    server.database().expireTokens();
    QString out;
    ASSERT_TRUE(fetchResourceList(2, &out));
    // A failed request is logged with its URL, which here carries a typed password.
    server.faults().add({FaultInjector::Kind::ServerError, QString(), QStringLiteral("/user/set_password.php"), -1, 0});
    // Both hosts fail, as the fault names none and does not run out.
    EXPECT_FALSE(requestSetPassword(QStringLiteral("13800000001"), QStringLiteral("0086"),
                                    QStringLiteral("Secret-typed-9"), QStringLiteral("123456"), &out));

    QFile file(MyLog::sharedInstance()->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    // These two come first because an empty log would pass every check below: the sign-in and the
    // failed request must really have been logged.
    EXPECT_TRUE(log.contains(QStringLiteral("webLogin")));
    EXPECT_TRUE(log.contains(QStringLiteral("/user/set_password.php")));
    EXPECT_FALSE(log.contains(QStringLiteral("Secret-typed-9")));
    // Not even the names of the secret fields, nor the code.
    EXPECT_FALSE(log.contains(QStringLiteral("passwd")));
    EXPECT_FALSE(log.contains(QStringLiteral("123456")));
    EXPECT_FALSE(log.contains(QStringLiteral("demo1234")));
    EXPECT_FALSE(log.contains(login_password_digest(QStringLiteral("demo1234"))));
    // This is the renewed token, the one in use when the log is read.
    EXPECT_FALSE(log.contains(UserInfoManager::sharedInstance()->getLoginToken()));
}

} // namespace

// Registration and password URLs carry the clear password and the code in their query: their replies
// are never kept (the cache key would put the password into the settings file), and such entries left
// by an earlier version are purged at start-up.
TEST_F(WebApiTransport, RepliesToRequestsCarryingSecretsAreNeverKept)
{
    auto *store = UserInfoManager::sharedInstance();
    const QString left = QStringLiteral("/user/register.php?mobile=13800000009&passwd=old-clear-1_lastString");
    const QString kept = QStringLiteral("/api/resource_list.php?type=2&page=1&limit=100_lastString");
    // Both entries are put in by hand. The purge must tell them apart by key, dropping the one
    // that holds a password and leaving the other.
    store->setDefaultsValue(left, QStringLiteral("{}"));
    store->setDefaultsValue(kept, QStringLiteral("{}"));
    purgeSecretReplyCache();
    EXPECT_FALSE(store->defaultsValue(left).isValid());
    EXPECT_TRUE(store->defaultsValue(kept).isValid());

    QString out;
    // The results of these three calls are not checked: whatever the service answers, nothing
    // secret may end up in the settings.
    requestRegister(QStringLiteral("13800000009"), QStringLiteral("clear-secret-9"), QStringLiteral("0086"),
        QStringLiteral("dev"), true, &out);
    requestSetPassword(QStringLiteral("13800000001"), QStringLiteral("0086"), QStringLiteral("clear-secret-9"),
        QStringLiteral("123456"), &out);
    requestVerifyCode(QStringLiteral("13800000001"), QStringLiteral("123456"), &out);
    // Writes pending settings to disk first; otherwise the file could lack the secrets merely
    // because it had not been saved yet.
    ASSERT_TRUE(platform::PropertyList::flush());
    const QByteArray file = testutil::readFile(platform::UserDefaults::standard()->filePath());
    EXPECT_FALSE(file.contains("clear-secret-9"));
    EXPECT_FALSE(file.contains("code=123456"));

    // The secret may be in the query or in the body, and "PWD" shows that case does not matter.
    // The first and last rows carry no password, code or token, so their replies may be kept.
    const struct
    {
        const char *url;
        const char *body;
        bool cached;
    } cases[] = {
        { "http://h/api/resource_list.php?type=2", "", true },
        { "http://h/user/register.php?mobile=1&passwd=x", "", false },
        { "http://h/user/setpwd.php?mobile=1&code=1234", "", false },
        { "http://h/user/login.php", "mobile=1&PWD=abc", false },
        { "http://h/system/gkconfig.php?userid=1&token=t", "", false },
        { "http://h/contacts/upload.php", "contact=%5B%5D", true },
    };
    for (const auto &c : cases)
        EXPECT_EQ(replyMayBeCached(QLatin1String(c.url), QLatin1String(c.body)), c.cached) << c.url;
}
