// The server configuration: what a reply stores, its defaults, the new marks and the upgrade entity.
#include <thread>

#include "support/WebServiceFixture.h"
#include "core/GkJsonParser.h"
#include "core/WebApiEndpoints.h"
#include "core/WebApiHooks.h"
#include "platform/Dispatch.h"
#include "support/TestUtil.h"

namespace {

// An absent file and an absent key both answer -1, the same number the mark cases below store
// beforehand, so -1 reads as "not set" there. A stored value that is no number would come out as 0
// through toInt.
int configInt(const char *key)
{
    return UserInfoManager::sharedInstance()->loadUserConfigFile().value_or(QVariantMap()).value(key, -1).toInt();
}

// The reply carries nothing but an empty content, so the values checked here are fallbacks. The
// fallback is not uniform: a missing errno or uplog reads as 500, while a reply with no upgrade
// object gives 0.
TEST(GkJsonParser, DefaultsForAbsentMembers)
{
    auto *store = UserInfoManager::sharedInstance();
    const GkEntity e = GkJsonParser::parserJson(QStringLiteral("{\"content\":\"\"}"));
    EXPECT_EQ(store->getHoldingTime(), 60);
    EXPECT_EQ(store->getInviteTime(), 300);
    EXPECT_EQ(store->getMovieUrl(), QString());
    EXPECT_EQ(e._errno(), 500);
    EXPECT_EQ(e._uplog(), 500);
    EXPECT_EQ(e._upgrade(), 0);
    EXPECT_EQ(e.showWeiXinFriends(), 0);
    EXPECT_EQ(store->defaultsValue(QStringLiteral("updateNewIconShow")).toInt(), 0);
}

TEST(GkJsonParser, StoresMembersAndIgnoresWrongKinds)
{
    auto *store = UserInfoManager::sharedInstance();
    // The unitchange member comes as a string and is still read as a number: "0.2" must give 0.2.
    // The two http members end in different getters, secondip in getIpWebUrl and advurl in
    // getMovieUrl.
    GkJsonParser::parserJson(QStringLiteral(
        R"({"errno":0,"content":"","holdingtime":90,"sharetime":120,"unitchange":"0.2","secondip":"http://fb.example",
            "mobileoper":{"0086":["a","b"]},"advurl":"http://adv","cluster_config":{"maxusercount":9}})"));
    EXPECT_EQ(store->getHoldingTime(), 90);
    EXPECT_EQ(store->getInviteTime(), 120);
    EXPECT_DOUBLE_EQ(store->getAMinuteSpendMoney(), 0.2);
    EXPECT_EQ(store->getIpWebUrl(), QStringLiteral("http://fb.example"));
    // The store holds the list found under "0086", not the object around it. The second reply
    // below leaves this list as it was.
    EXPECT_EQ(store->getMobilePhoneOperator(), (QVariantList{"a", "b"}));
    EXPECT_EQ(store->getMovieUrl(), QStringLiteral("http://adv"));
    EXPECT_EQ(store->defaultsValue(QStringLiteral("__ClusterInfo__")).toMap().value("maxusercount").toInt(), 9);

    // An operator array instead of an object stores nothing.
    GkJsonParser::parserJson(QStringLiteral(R"({"mobileoper":["x"]})"));
    EXPECT_EQ(store->getMobilePhoneOperator(), (QVariantList{"a", "b"}));
}

TEST(GkJsonParser, NewMarksAndUpgradeFlag)
{
    struct Case
    {
        const char *label;
        int oldTheme;
        const char *reply;
        int themeMark; // -1: not set
        int redDot;
        int upgrade;
        int updateIcon;
    };
    // Theme 5 against the stored 3 sets both marks to 0; 3 against 3 touches neither. An offered
    // upgrade sets the red dot and the update icon but not the theme mark. An upgrade object
    // without its flag reads as 500, unlike a missing object, which reads as 0.
    const Case cases[] = {
        {"newer theme", 3, R"({"newtheme":5})", 0, 0, 0, 0},
        {"same theme", 3, R"({"newtheme":3})", -1, -1, 0, 0},
        {"upgrade offered", 3, R"({"upgrate":{"upgrade":1,"download":"http://d","content":"c"}})", -1, 0, 1, 1},
        {"upgrade object without flag", 3, R"({"upgrate":{"content":"c"}})", -1, -1, 500, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Marks left by the case before would hide a missing write, so the store is reset first
        // and the instance is asked for after that.
        UserInfoManager::resetForTesting();
        auto *store = UserInfoManager::sharedInstance();
        store->saveName(QStringLiteral("13800000001"), QStringLiteral("pw"));
        store->saveUserConfigFileByKey(QStringLiteral("SkinOldId"), c.oldTheme);
        // Seeding both marks with -1 lets a parse that writes nothing be told from one that writes
        // 0.
        store->saveUserConfigFileByKey(QStringLiteral("skinNewIconShow"), -1);
        store->saveUserConfigFileByKey(QStringLiteral("RedDotIcon"), -1);
        int refreshes = 0;
        int refreshesOffGui = 0;
        auto &hooks = WebApiHooks::instance();
        // The conditional picks the counter itself, so the one increment lands on the counter for
        // the thread the hook runs on.
        hooks.refreshRedDot = [&] { ++(platform::isMainThread() ? refreshes : refreshesOffGui); };

        // Parsed on a worker, as the call hub does; the tab strip is redrawn on the GUI thread.
        GkEntity e;
        std::thread worker([&] { e = GkJsonParser::parserJson(QString::fromUtf8(c.reply)); });
        // The join makes it sound to read e afterwards and guarantees that whatever the parse
        // posts itself is already queued.
        worker.join();
        bool drained = false;
        // This block queues behind any redraw the parse posted, so once drained is true the redraw
        // has been counted. The check counts on main-thread blocks running in the order they were
        // posted.
        platform::dispatch_main_async([&] { drained = true; });
        ASSERT_TRUE(testutil::waitUntil([&] { return drained; }));
        EXPECT_EQ(configInt("skinNewIconShow"), c.themeMark);
        EXPECT_EQ(configInt("RedDotIcon"), c.redDot);
        // Both sides are truth values: a redraw must happen exactly when the red dot was set to 0,
        // but how many redraws there are is left open.
        EXPECT_EQ(refreshes > 0, c.redDot == 0);
        EXPECT_EQ(refreshesOffGui, 0);
        EXPECT_EQ(e._upgrade(), c.upgrade);
        EXPECT_EQ(store->defaultsValue(QStringLiteral("updateNewIconShow")).toInt(), c.updateIcon);
    }
}

using GkConfigFetch = WebServiceFixture;

TEST_F(GkConfigFetch, FetchStoresImmediateValuesAndAnnouncesFallbackHost)
{
    auto *store = UserInfoManager::sharedInstance();
    QString out;
    ASSERT_TRUE(fetchGkConfig(false, false, &out));
    // Checked before parserJson runs, which shows that the fetch itself stores this count. The
    // fallback address is checked only after the parse.
    EXPECT_EQ(store->getSmsVerificationCodeCount(), 3);
    EXPECT_EQ(server.received().constLast().rawQuery, QString());
    const GkEntity e = GkJsonParser::parserJson(out);
    EXPECT_EQ(e._errno(), 0);
    EXPECT_EQ(store->getIpWebUrl(), server.fallbackUrl());

    ASSERT_TRUE(fetchGkConfig(false, true, &out));
    EXPECT_EQ(server.received().constLast().rawQuery, QStringLiteral("mode=server"));
}

TEST_F(GkConfigFetch, FallbackHostCarriesEncodedCredentials)
{
    auto *store = UserInfoManager::sharedInstance();
    store->setLoginUserId(QStringLiteral("100001"));
    store->setLoginToken(QStringLiteral("t+k&n"));
    QString out;
    ASSERT_TRUE(fetchGkConfig(true, true, &out));
    const ApiRequest r = server.received().constLast();
    EXPECT_EQ(r.listener, QStringLiteral("fallback"));
    // The text is compared exactly, and its mode value differs from the mode=server sent to the
    // first host. The token t+k&n must be encoded: a bare + can be read as a space and a bare &
    // would end the parameter. The next check sees the service decode it back.
    EXPECT_EQ(r.rawQuery, QStringLiteral("mode=sever&userid=100001&token=t%2Bk%26n"));
    EXPECT_EQ(r.params.value(QStringLiteral("token")), QStringLiteral("t+k&n"));

    // A failed fetch stores nothing and answers false.
    store->setSmsVerificationCodeCount(9);
    server.faults().add({FaultInjector::Kind::ServerError, QString(), QString(), 1, 0});
    EXPECT_FALSE(fetchGkConfig(false, false, &out));
    EXPECT_EQ(store->getSmsVerificationCodeCount(), 9);
}

} // namespace
