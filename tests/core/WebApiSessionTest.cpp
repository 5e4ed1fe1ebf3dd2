// Whom a web request speaks for: the session that made it. A request still out when its account signs
// out (or is kicked off) and another signs in is not sent again, on the same host or the fallback, and
// its answer is not taken; nothing sent while signed out carries an account's identity.
#include <atomic>
#include <string>

#include "core/UserSession.h"
#include "core/WebApiEndpoints.h"
#include "platform/Dispatch.h"
#include "platform/UserDefaults.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"

namespace {

const QString kResources = QStringLiteral("/api/resource_list.php");

class WebApiSession : public WebServiceFixture
{
protected:
    void TearDown() override
    {
        server.releaseSlowReplies();
        testutil::settleQueuedWork();
        UserSession::instance().resetForTesting();
        WebServiceFixture::TearDown();
    }

    // Signed in to the web API; the session opened unless `open` is false (its loads still to run).
    void signIn(const char *mobile, bool open = true)
    {
        storeAccount(mobile);
        ASSERT_TRUE(webLogin());
        if (open)
            UserSession::instance().begin();
    }

    // The requests of this path, as "listener userid token?", joined with ", ".
    std::string sent(const QString &path) const
    {
        QStringList out;
        for (const ApiRequest &r : server.received()) {
            if (r.path == path)
                out << r.listener + u' ' + r.apiUserId + (r.apiToken.isEmpty() ? u'-' : u'+');
        }
        return out.join(QStringLiteral(", ")).toStdString();
    }
};

} // namespace

// The request goes out as 100001; while the service holds its answer, 100001's session ends and (in
// most cases) 100004 signs in. Whatever the held answer is, the request is not sent again and its
// answer is not taken: only 100001's one request reaches the service.
TEST_F(WebApiSession, ARequestOutAtItsSessionsEndIsNeitherResentNorAnswered)
{
    const struct
    {
        const char *name;
        FaultInjector::Kind held;
        bool nextSignsIn;
        bool madeInTheSession = true;
    } cases[] = {
        { "refused (500): the fallback host would be next", FaultInjector::Kind::ServerError, true },
        { "refused (500), nobody signed in yet", FaultInjector::Kind::ServerError, false },
        { "token expired: a renewal and a resend would be next", FaultInjector::Kind::TokenExpired, true },
        { "answered: the answer comes for an account that went", FaultInjector::Kind::Slow, true },
        { "made after the sign-in, before its session opened", FaultInjector::Kind::ServerError, true, false },
    };
    const QString cacheKey = replyCacheKey(server.baseUrl() + QStringLiteral("/api/resource_list.php?type=1&page=1&limit=100"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        signIn("13800000001", c.madeInTheSession);
        platform::UserDefaults::standard()->remove(cacheKey);
        server.faults().clear();
        server.faults().add({ c.held, QStringLiteral("main"), kResources, 1, 60000 });
        server.clearReceived();

        std::atomic<int> answered { -1 };
        platform::dispatch_global_async([&answered] {
            QString out;
            answered = fetchResourceList(1, &out) ? 1 : 0;
        });
        ASSERT_TRUE(testutil::waitUntil([&] { return !sent(kResources).empty(); }));

        UserSession::instance().end();
        if (c.nextSignsIn)
            signIn("13800000004");
        server.releaseSlowReplies();
        ASSERT_TRUE(testutil::waitUntil([&] { return answered.load() >= 0; }));

        EXPECT_EQ(sent(kResources), "main 100001+");
        EXPECT_EQ(answered.load(), 0) << "the ended session's request was answered";
        EXPECT_FALSE(platform::UserDefaults::standard()->value(cacheKey).isValid())
            << "the ended session's answer was kept";
        UserSession::instance().end();
    }
}

// Signed out, the web API holds no identity: the next sign-in, a registration's code and a password
// reset go out as nobody, and the sign-in that follows speaks for its own account only.
TEST_F(WebApiSession, NothingSentWhileSignedOutSpeaksForTheAccountThatWent)
{
    signIn("13800000001");
    QString out;
    ASSERT_TRUE(fetchResourceList(1, &out));
    UserSession::instance().end();
    server.clearReceived();

    requestRegSendCode(QStringLiteral("13912345678"), QStringLiteral("0086"), QStringLiteral("1"), &out);
    requestLoginSendCode(QStringLiteral("13800000004"), QStringLiteral("0086"), QStringLiteral("1"), &out);
    storeAccount("13800000004");
    ASSERT_TRUE(webLogin());
    EXPECT_EQ(sent(QStringLiteral("/user/reg_send_code.php")), "main -");
    EXPECT_EQ(sent(QStringLiteral("/user/login_send_code.php")), "main -");
    EXPECT_EQ(sent(QStringLiteral("/user/login.php")), "main -");

    UserSession::instance().begin();
    server.clearReceived();
    ASSERT_TRUE(fetchResourceList(1, &out));
    EXPECT_EQ(sent(kResources), "main 100004+");
}
