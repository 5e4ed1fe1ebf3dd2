#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

namespace {

UserInfoManager *store()
{
    return UserInfoManager::sharedInstance();
}

// What the user-defaults file on disk holds (not what the process holds in memory).
QVariantMap defaultsOnDisk()
{
    return platform::PropertyList::read(platform::UserDefaults::standard()->filePath())
        .value_or(QVariantMap());
}

} // namespace

TEST(FeatureSettings, FreshInstallDefaults)
{
    const struct
    {
        const char *name;
        std::function<QVariant()> get;
        QVariant expected;
    } cases[] = {
        { "showWeiXinFriends", [] { return store()->getshowWeiXinFriends(); }, 1 },
        { "showWeiXinFriendsCircle", [] { return store()->getShowWeiXinFriendsCircle(); }, 1 },
        { "showWeiXinFriendsCircleTop", [] { return store()->getShowWeiXinFriendsCircleTop(); }, 1 },
        { "dialSetting", [] { return store()->getDialSetting(); }, true },
        { "callOf3GStatus", [] { return store()->getCallOf3GStatusSetting(); }, true },
        { "rankTipsShow", [] { return store()->getRankTipsShow(); }, 0 },
        { "rankInfoDate", [] { return store()->getRankInfoDate(); }, QString("") },
        { "smsSharedMsg", [] { return store()->getSmsSharedMsg(); }, QString("") },
        { "qqTitle", [] { return store()->getqqTitle(); }, QString("Voxlin来了！朋友圈的免费电话") },
        { "qqBody", [] { return store()->getqqBody(); }, QString("发短信用微信，打电话用Voxlin。") },
        { "weiXinShareFriendTitle", [] { return store()->getWeiXinShareFriendTitle(); },
            QString("新一代免费电话，谁都需要的电话神器！") },
        { "weiXinShareFriendQuanBody", [] { return store()->getWeiXinShareFriendQuanBody(); }, QString() },
        { "previewMusic", [] { return store()->previewCommitMusicStatus(); }, false },
        { "userThemeDictionary", [] { return store()->getUserThemeDictionary(); }, QVariantMap() },
        { "maxGroupChatMembers", [] { return store()->getMaxGroupChatMemberCount(); }, 0 },
        { "customIps", [] { return store()->getAllCustomIp(); }, QStringList() },
        { "updateThemeIds", [] { return store()->getUpdateThemeId(); }, QStringList() },
    };
    for (const auto &c : cases) {
        const QVariant actual = c.get();
        EXPECT_EQ(actual, c.expected) << c.name << ": " << actual.toString().toStdString();
    }
    EXPECT_TRUE(store()->getqqUrl().endsWith(QStringLiteral("/index.html?t=2")));
    EXPECT_TRUE(store()->getWeiXinSharedUrl().endsWith(QStringLiteral("/weixinshare.html?t=1")));
    EXPECT_FALSE(store()->getShareWeiXinId().isEmpty());

    // The built-in theme record, answered without being stored.
    const QVariantMap themes = store()->getTempThemeDownLoadDictionary();
    ASSERT_EQ(themes.keys(), QStringList { "0_1" });
    EXPECT_EQ(themes["0_1"].toMap().value("filesize").toInt(), 258048);
    EXPECT_EQ(themes["0_1"].toMap().value("name").toString(), QStringLiteral("默认主题"));
    EXPECT_FALSE(
        store()->loadUserConfigFile().value_or(QVariantMap()).contains("TempThemeDownLoadDictionary"));
}

TEST(FeatureSettings, TextDefaultsApplyToTheEmptyStringToo)
{
    store()->setqqTitle(QStringLiteral(""));
    EXPECT_EQ(store()->getqqTitle(), QStringLiteral("Voxlin来了！朋友圈的免费电话"));
    store()->setqqTitle(QStringLiteral("mine"));
    EXPECT_EQ(store()->getqqTitle(), QStringLiteral("mine"));
    store()->setShowWeiXinFriends(0);
    EXPECT_EQ(store()->getshowWeiXinFriends(), 0);
}

// Every user-defaults setter reaches the disk at once, except the four that leave it to the next flush.
TEST(FeatureSettings, SettersFlushExceptTheFourThatDoNot)
{
    const struct
    {
        const char *key;
        std::function<void()> set;
        bool flushes;
    } cases[] = {
        { "ThemeDate", [] { store()->setThemeDate("100"); }, true },
        { "updateNewIconShow", [] { store()->saveUpdateNewIcon(1); }, true },
        { "deleteKeyContinuousCount", [] { store()->setDeleteKeyContinuousCount(3); }, true },
        { "PROGRESSdl1", [] { store()->setProgress("0.5", "dl1"); }, true },
        { "__ClusterInfo__",
            [] {
                store()->setClusterInfo(QVariantMap { { "maxusercount", 8 } });
            },
            true },
        { "dialNum", [] { store()->saveCallerNum("10086"); }, true },
        { "userThemeDictionary",
            [] {
                store()->setUserThemeDictionary(QVariantMap { { "a", 1 } });
            },
            false },
        { "userKeyPadDictionary",
            [] {
                store()->setUserKeyPadDictionary(QVariantMap { { "b", 2 } });
            },
            false },
        { "CurrentCallIfSuc", [] { store()->setCurrentCallIfSuc(true); }, false },
        { "CallTypeNumber", [] { store()->setCallType(7); }, false },
    };
    for (const auto &c : cases) {
        c.set();
        EXPECT_TRUE(store()->defaultsValue(c.key).isValid()) << c.key;
        EXPECT_EQ(defaultsOnDisk().contains(c.key), c.flushes) << c.key;
    }
    EXPECT_EQ(store()->getMaxGroupChatMemberCount(), 8);
}

TEST(FeatureSettings, AccountValuesLiveInEachAccountsOwnFile)
{
    const struct
    {
        const char *key;
        std::function<void(int)> set;
        std::function<int()> get;
    } cases[] = {
        { "skinNewIconShow", [](int v) { store()->saveSkinNewIcon(v); },
            [] { return store()->getSkinNewIcon(); } },
        { "SkinOldId", [](int v) { store()->saveOldSkinId(v); }, [] { return store()->getOldSkinId(); } },
        { "OldKeytoneId", [](int v) { store()->saveOldKeytoneId(v); },
            [] { return store()->getOldKeytoneId(); } },
        { "RedDotIcon", [](int v) { store()->saveRedDotIcon(v); }, [] { return store()->getRedDotIcon(); } },
        { "ShareRedDotIcon", [](int v) { store()->saveShareDotIcon(v); },
            [] { return store()->getShareRedDotIcon(); } },
        { "groupChatRedDot", [](int v) { store()->saveGroupChatRedDot(v != 0); },
            [] { return int(store()->getGroupChatRedDot()); } },
    };
    const QString a = QStringLiteral("13800000021");
    const QString b = QStringLiteral("13800000022");
    for (const auto &c : cases) {
        store()->saveName(a, "pw");
        c.set(1);
        store()->saveName(b, "pw");
        EXPECT_EQ(c.get(), 0) << c.key;
        store()->saveName(a, "pw");
        EXPECT_EQ(c.get(), 1) << c.key;
        const auto file
            = platform::PropertyList::read(user_caches_dir_for(a) + QStringLiteral("/UserConfigFile"));
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->value(c.key).toInt(), 1) << c.key;
    }
}

TEST(FeatureSettings, KeypadMarkFollowsTheSkinMark)
{
    store()->saveKeypadNewIcon(1);
    store()->saveSkinNewIcon(0);
    EXPECT_EQ(store()->getKeypadNewIcon(), 0);
    store()->saveSkinNewIcon(1);
    EXPECT_EQ(store()->getKeypadNewIcon(), 1);
}

TEST(FeatureSettings, UpdatedThemeIdsSkipEmptyOnesAndEndWithAnEmptyElement)
{
    store()->saveUpdateThemeId({ "3_1", "", "9_1" });
    EXPECT_EQ(store()->loadUserConfigFile()->value("UpdateThemeId").toString(), QStringLiteral("3_1,9_1,"));
    EXPECT_EQ(store()->getUpdateThemeId(), (QStringList { "3_1", "9_1", "" }));
    store()->saveUpdateThemeId({});
    EXPECT_EQ(store()->getUpdateThemeId(), QStringList());
}

TEST(FeatureSettings, CustomIpPrefixesNeedAnIpConfigAndStayUnique)
{
    store()->addCustomIp("17951");
    EXPECT_FALSE(store()->getIpConfig().has_value());

    store()->setIpConfig(QVariantMap { { "IPNUM_DIAL", "on" } });
    store()->addCustomIp("17951");
    store()->addCustomIp("12593");
    store()->addCustomIp("17951");
    EXPECT_EQ(store()->getAllCustomIp(), (QStringList { "17951", "12593" }));
    const QVariantMap config = store()->getIpConfig().value();
    EXPECT_EQ(config.value("IPNUM_Custom_AllIP_DIAL").toString(), QStringLiteral("17951\r||\n12593"));
    EXPECT_EQ(config.value("IPNUM_DIAL").toString(), QStringLiteral("on"));
}

TEST(FeatureSettings, KickedMeetIdsArePerSignedInUser)
{
    EXPECT_FALSE(store()->isCannJoinByMeetID("meet_1")); // no user id yet
    store()->setLoginUserId("100");
    EXPECT_TRUE(store()->isCannJoinByMeetID("meet_1"));
    store()->storeKickedMeetID("meet_1");
    store()->storeKickedMeetID("meet_1");
    EXPECT_FALSE(store()->isCannJoinByMeetID("meet_1"));
    EXPECT_EQ(store()->defaultsValue("GroupChatKickMeetIDs").toMap().value("100").toStringList(),
        QStringList { "meet_1" });
    store()->setLoginUserId("200");
    EXPECT_TRUE(store()->isCannJoinByMeetID("meet_1"));
    store()->setLoginUserId("100");
    store()->removeKickedMeetID("meet_1");
    EXPECT_TRUE(store()->isCannJoinByMeetID("meet_1"));
    EXPECT_FALSE(store()->isCannJoinByMeetID(""));
}

TEST(FeatureSettings, GroupFavouritesClampAndTrackTheLastValue)
{
    EXPECT_EQ(store()->getMaxGroupFavarityValue(), 0);
    EXPECT_TRUE(defaultsOnDisk().contains("__GroupFarivityStoreValue__"));
    store()->setGroupFavarityValye("g1", 10);
    store()->setGroupFavarityValye("g2", -5);
    EXPECT_EQ(store()->getFavarityValueByGroupID("g1"), 10);
    EXPECT_EQ(store()->getFavarityValueByGroupID("g2"), 0);
    EXPECT_EQ(store()->getMaxGroupFavarityValue(), 0);
    store()->deleteGroupFavarityValueByID("g1");
    EXPECT_EQ(store()->getFavarityValueByGroupID("g1"), 0);
    EXPECT_EQ(store()->getMaxGroupFavarityValue(), 0);
    store()->setGroupFavarityValye("", 4);
    EXPECT_EQ(store()->getMaxGroupFavarityValue(), 0);
}

// Favourites written from several threads at once: each group's value survives.
TEST(FeatureSettings, ConcurrentFavouriteWritesAreNotLost)
{
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 20; ++i)
                store()->setGroupFavarityValye(QStringLiteral("g%1_%2").arg(t).arg(i), i + 1);
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(store()->getFavarityValueByGroupID(QStringLiteral("g%1_%2").arg(t).arg(i)), i + 1);
    }
}

TEST(FeatureSettings, NilArgumentsLeaveValuesAsTheyWere)
{
    store()->setThemeDate("1");
    store()->setThemeDate(QString());
    EXPECT_EQ(store()->getThemeDate(), QStringLiteral("1"));
    store()->setKeyToneDate("2");
    store()->setKeyToneDate(QString());
    EXPECT_EQ(store()->getKeyToneDate(), QStringLiteral("2"));
    store()->setCollection(QVariantMap { { "x", "x" } });
    store()->setCollection(std::nullopt);
    EXPECT_EQ(store()->getCollection().value(), (QVariantMap { { "x", "x" } }));
    store()->setProgress("0.1", QString());
    EXPECT_FALSE(store()->defaultsValue("PROGRESS").isValid());
}
