/*
 * Checks the settings that UserInfoManager keeps: their defaults, where each is stored and when it
 * reaches the disk. All calls go through one shared instance, so values written by one call are
 * seen by the next. Some settings live in the process-wide user defaults, others in a
 * UserConfigFile belonging to the signed-in account, which saveName selects. Several tests expect
 * untouched settings when they start, so values left behind by another test would break them.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

namespace {

UserInfoManager *settingsStore()
{
    return UserInfoManager::sharedInstance();
}

// What the user-defaults file on disk holds (not what the process holds in memory).
QVariantMap defaultsOnDisk()
{
    // A file that does not exist yet counts as an empty map, so a key that was never flushed
    // simply reads as absent.
    return platform::PropertyList::read(platform::UserDefaults::standard()->filePath())
        .value_or(QVariantMap());
}

} // namespace

TEST(FeatureSettings, FreshInstallDefaults)
{
    // The getters return different types, so each is wrapped to give a QVariant and is called only
    // when its case is reached in the loop.
    const struct
    {
        const char *name;
        std::function<QVariant()> get;
        QVariant expected;
    } cases[] = {
        { "showWeiXinFriends", [] { return settingsStore()->getshowWeiXinFriends(); }, 1 },
        { "showWeiXinFriendsCircle", [] { return settingsStore()->getShowWeiXinFriendsCircle(); }, 1 },
        { "showWeiXinFriendsCircleTop", [] { return settingsStore()->getShowWeiXinFriendsCircleTop(); }, 1 },
        { "dialSetting", [] { return settingsStore()->getDialSetting(); }, true },
        { "callOf3GStatus", [] { return settingsStore()->getCallOf3GStatusSetting(); }, true },
        { "rankTipsShow", [] { return settingsStore()->getRankTipsShow(); }, 0 },
        { "rankInfoDate", [] { return settingsStore()->getRankInfoDate(); }, QString("") },
        { "smsSharedMsg", [] { return settingsStore()->getSmsSharedMsg(); }, QString("") },
        { "qqTitle", [] { return settingsStore()->getqqTitle(); }, QString("Voxlin来了！朋友圈的免费电话") },
        { "qqBody", [] { return settingsStore()->getqqBody(); }, QString("发短信用微信，打电话用Voxlin。") },
        { "weiXinShareFriendTitle", [] { return settingsStore()->getWeiXinShareFriendTitle(); },
            QString("新一代免费电话，谁都需要的电话神器！") },
        { "weiXinShareFriendQuanBody", [] { return settingsStore()->getWeiXinShareFriendQuanBody(); }, QString() },
        { "previewMusic", [] { return settingsStore()->previewCommitMusicStatus(); }, false },
        { "userThemeDictionary", [] { return settingsStore()->getUserThemeDictionary(); }, QVariantMap() },
        { "maxGroupChatMembers", [] { return settingsStore()->getMaxGroupChatMemberCount(); }, 0 },
        { "customIps", [] { return settingsStore()->getAllCustomIp(); }, QStringList() },
        { "updateThemeIds", [] { return settingsStore()->getUpdateThemeId(); }, QStringList() },
    };
    for (const auto &c : cases) {
        const QVariant actual = c.get();
        EXPECT_EQ(actual, c.expected) << c.name << ": " << actual.toString().toStdString();
    }
    // Only the end of each address is checked, so the host can change without breaking the test.
    EXPECT_TRUE(settingsStore()->getqqUrl().endsWith(QStringLiteral("/index.html?t=2")));
    EXPECT_TRUE(settingsStore()->getWeiXinSharedUrl().endsWith(QStringLiteral("/weixinshare.html?t=1")));
    EXPECT_FALSE(settingsStore()->getShareWeiXinId().isEmpty());

    // The built-in theme record, answered without being stored.
    const QVariantMap themes = settingsStore()->getTempThemeDownLoadDictionary();
    // 0_1 is the only key on a fresh install. The check on the config file below shows that
    // reading the record did not save it there.
    ASSERT_EQ(themes.keys(), QStringList { "0_1" });
    EXPECT_EQ(themes["0_1"].toMap().value("filesize").toInt(), 258048);
    EXPECT_EQ(themes["0_1"].toMap().value("name").toString(), QStringLiteral("默认主题"));
    EXPECT_FALSE(
        settingsStore()->loadUserConfigFile().value_or(QVariantMap()).contains("TempThemeDownLoadDictionary"));
}

// Text getters fall back to their default when the stored text is empty, not just when the key is
// missing. Numbers differ: a stored 0 stays 0 even though the default for showWeiXinFriends is 1.
TEST(FeatureSettings, TextDefaultsApplyToTheEmptyStringToo)
{
    settingsStore()->setqqTitle(QStringLiteral(""));
    EXPECT_EQ(settingsStore()->getqqTitle(), QStringLiteral("Voxlin来了！朋友圈的免费电话"));
    settingsStore()->setqqTitle(QStringLiteral("mine"));
    EXPECT_EQ(settingsStore()->getqqTitle(), QStringLiteral("mine"));
    settingsStore()->setShowWeiXinFriends(0);
    EXPECT_EQ(settingsStore()->getshowWeiXinFriends(), 0);
}

// Every user-defaults setter reaches the disk at once, except the four that leave it to the next flush.
TEST(FeatureSettings, SettersFlushExceptTheFourThatDoNot)
{
    // The keys are the literal names used in storage, so renaming one in the manager fails here.
    // PROGRESSdl1 shows that the progress key is the prefix PROGRESS followed by the download's
    // id.
    const struct
    {
        const char *key;
        std::function<void()> set;
        bool flushes;
    } cases[] = {
        { "ThemeDate", [] { settingsStore()->setThemeDate("100"); }, true },
        { "updateNewIconShow", [] { settingsStore()->saveUpdateNewIcon(1); }, true },
        { "deleteKeyContinuousCount", [] { settingsStore()->setDeleteKeyContinuousCount(3); }, true },
        { "PROGRESSdl1", [] { settingsStore()->setProgress("0.5", "dl1"); }, true },
        { "__ClusterInfo__",
            [] {
                // The member limit is read out of this map: maxusercount 8 is what
                // getMaxGroupChatMemberCount returns at the end of the test.
                settingsStore()->setClusterInfo(QVariantMap { { "maxusercount", 8 } });
            },
            true },
        { "dialNum", [] { settingsStore()->saveCallerNum("10086"); }, true },
        { "userThemeDictionary",
            [] {
                settingsStore()->setUserThemeDictionary(QVariantMap { { "a", 1 } });
            },
            false },
        { "userKeyPadDictionary",
            [] {
                settingsStore()->setUserKeyPadDictionary(QVariantMap { { "b", 2 } });
            },
            false },
        { "CurrentCallIfSuc", [] { settingsStore()->setCurrentCallIfSuc(true); }, false },
        { "CallTypeNumber", [] { settingsStore()->setCallType(7); }, false },
    };
    for (const auto &c : cases) {
        c.set();
        // The value must be visible in the process in either case; only its presence in the file
        // differs. The file is read straight after the case's own setter, before a later setter
        // can flush the pending value.
        EXPECT_TRUE(settingsStore()->defaultsValue(c.key).isValid()) << c.key;
        EXPECT_EQ(defaultsOnDisk().contains(c.key), c.flushes) << c.key;
    }
    EXPECT_EQ(settingsStore()->getMaxGroupChatMemberCount(), 8);
}

// Each setting is written as 1 under account a, read as 0 under account b, then read as 1 again
// under a. A value kept in the shared defaults would show up as 1 under b.
TEST(FeatureSettings, AccountValuesLiveInEachAccountsOwnFile)
{
    const struct
    {
        const char *key;
        std::function<void(int)> set;
        // Wrapping the setters and getters as int functions lets the boolean groupChatRedDot share
        // the table with the numeric marks.
        std::function<int()> get;
    } cases[] = {
        { "skinNewIconShow", [](int v) { settingsStore()->saveSkinNewIcon(v); },
            [] { return settingsStore()->getSkinNewIcon(); } },
        { "SkinOldId", [](int v) { settingsStore()->saveOldSkinId(v); }, [] { return settingsStore()->getOldSkinId(); } },
        { "OldKeytoneId", [](int v) { settingsStore()->saveOldKeytoneId(v); },
            [] { return settingsStore()->getOldKeytoneId(); } },
        { "RedDotIcon", [](int v) { settingsStore()->saveRedDotIcon(v); }, [] { return settingsStore()->getRedDotIcon(); } },
        { "ShareRedDotIcon", [](int v) { settingsStore()->saveShareDotIcon(v); },
            [] { return settingsStore()->getShareRedDotIcon(); } },
        { "groupChatRedDot", [](int v) { settingsStore()->saveGroupChatRedDot(v != 0); },
            [] { return int(settingsStore()->getGroupChatRedDot()); } },
    };
    const QString a = QStringLiteral("13800000021");
    const QString b = QStringLiteral("13800000022");
    for (const auto &c : cases) {
        // saveName switches the current account, and the account setters and getters that follow
        // work on that account's file. It must therefore come before each set or get.
        settingsStore()->saveName(a, "pw");
        c.set(1);
        settingsStore()->saveName(b, "pw");
        EXPECT_EQ(c.get(), 0) << c.key;
        settingsStore()->saveName(a, "pw");
        EXPECT_EQ(c.get(), 1) << c.key;
        // Reads the file directly from a's cache folder, which proves the value was written there
        // and is not just held in memory.
        const auto file
            = platform::PropertyList::read(user_caches_dir_for(a) + QStringLiteral("/UserConfigFile"));
        // The optional is dereferenced on the next line, so a missing file has to end the test
        // here.
        ASSERT_TRUE(file.has_value());
        EXPECT_EQ(file->value(c.key).toInt(), 1) << c.key;
    }
}

// A keypad mark of 1 is not enough by itself: while the skin mark is 0 the keypad getter answers
// 0, and once the skin mark is 1 it answers 1.
TEST(FeatureSettings, KeypadMarkFollowsTheSkinMark)
{
    settingsStore()->saveKeypadNewIcon(1);
    settingsStore()->saveSkinNewIcon(0);
    EXPECT_EQ(settingsStore()->getKeypadNewIcon(), 0);
    settingsStore()->saveSkinNewIcon(1);
    EXPECT_EQ(settingsStore()->getKeypadNewIcon(), 1);
}

TEST(FeatureSettings, UpdatedThemeIdsSkipEmptyOnesAndEndWithAnEmptyElement)
{
    settingsStore()->saveUpdateThemeId({ "3_1", "", "9_1" });
    // Each id that is kept is followed by a comma, including the last. Splitting 3_1,9_1, on
    // commas therefore yields a third, empty element, which callers of getUpdateThemeId have to
    // expect.
    EXPECT_EQ(settingsStore()->loadUserConfigFile()->value("UpdateThemeId").toString(), QStringLiteral("3_1,9_1,"));
    EXPECT_EQ(settingsStore()->getUpdateThemeId(), (QStringList { "3_1", "9_1", "" }));
    settingsStore()->saveUpdateThemeId({});
    // Saving an empty list reads back as no elements at all, not as one empty element.
    EXPECT_EQ(settingsStore()->getUpdateThemeId(), QStringList());
}

TEST(FeatureSettings, CustomIpPrefixesNeedAnIpConfigAndStayUnique)
{
    // Without a stored IP config the prefix is dropped, and adding it does not create a config.
    settingsStore()->addCustomIp("17951");
    EXPECT_FALSE(settingsStore()->getIpConfig().has_value());

    settingsStore()->setIpConfig(QVariantMap { { "IPNUM_DIAL", "on" } });
    settingsStore()->addCustomIp("17951");
    settingsStore()->addCustomIp("12593");
    // A repeated prefix is ignored and the first one keeps its place, so the list stays 17951,
    // 12593.
    settingsStore()->addCustomIp("17951");
    EXPECT_EQ(settingsStore()->getAllCustomIp(), (QStringList { "17951", "12593" }));
    const QVariantMap config = settingsStore()->getIpConfig().value();
    // The prefixes share one string inside the config map, joined by a carriage return, two bars
    // and a newline. Adding them leaves the other entries, such as IPNUM_DIAL, as they were.
    EXPECT_EQ(config.value("IPNUM_Custom_AllIP_DIAL").toString(), QStringLiteral("17951\r||\n12593"));
    EXPECT_EQ(config.value("IPNUM_DIAL").toString(), QStringLiteral("on"));
}

// Despite its name, isCannJoinByMeetID returns true when the user may join. It is false when the
// meeting is on the current user's kicked list, and also when there is no user id to look the list
// up by.
TEST(FeatureSettings, KickedMeetIdsArePerSignedInUser)
{
    EXPECT_FALSE(settingsStore()->isCannJoinByMeetID("meet_1")); // no user id yet
    settingsStore()->setLoginUserId("100");
    EXPECT_TRUE(settingsStore()->isCannJoinByMeetID("meet_1"));
    settingsStore()->storeKickedMeetID("meet_1");
    // Storing the same id twice keeps a single entry, so the one removal further down is enough to
    // let the user join again.
    settingsStore()->storeKickedMeetID("meet_1");
    EXPECT_FALSE(settingsStore()->isCannJoinByMeetID("meet_1"));
    // The defaults hold a map from user id to a list of meeting ids, which is why user 200 is not
    // affected by what was stored for user 100.
    EXPECT_EQ(settingsStore()->defaultsValue("GroupChatKickMeetIDs").toMap().value("100").toStringList(),
        QStringList { "meet_1" });
    settingsStore()->setLoginUserId("200");
    EXPECT_TRUE(settingsStore()->isCannJoinByMeetID("meet_1"));
    settingsStore()->setLoginUserId("100");
    settingsStore()->removeKickedMeetID("meet_1");
    EXPECT_TRUE(settingsStore()->isCannJoinByMeetID("meet_1"));
    EXPECT_FALSE(settingsStore()->isCannJoinByMeetID(""));
}

// Negative favourite values are stored as 0, and a group without a value reads as 0.
// getMaxGroupFavarityValue follows the latest write rather than the largest one: after 10 for g1
// and -5 for g2 it answers 0, not 10.
TEST(FeatureSettings, GroupFavouritesClampAndTrackTheLastValue)
{
    EXPECT_EQ(settingsStore()->getMaxGroupFavarityValue(), 0);
    // The read just above already puts the store's key into the file, before any favourite has
    // been set.
    EXPECT_TRUE(defaultsOnDisk().contains("__GroupFarivityStoreValue__"));
    settingsStore()->setGroupFavarityValye("g1", 10);
    settingsStore()->setGroupFavarityValye("g2", -5);
    EXPECT_EQ(settingsStore()->getFavarityValueByGroupID("g1"), 10);
    EXPECT_EQ(settingsStore()->getFavarityValueByGroupID("g2"), 0);
    EXPECT_EQ(settingsStore()->getMaxGroupFavarityValue(), 0);
    settingsStore()->deleteGroupFavarityValueByID("g1");
    EXPECT_EQ(settingsStore()->getFavarityValueByGroupID("g1"), 0);
    EXPECT_EQ(settingsStore()->getMaxGroupFavarityValue(), 0);
    settingsStore()->setGroupFavarityValye("", 4);
    EXPECT_EQ(settingsStore()->getMaxGroupFavarityValue(), 0);
}

// Favourites written from several threads at once: each group's value survives.
TEST(FeatureSettings, ConcurrentFavouriteWritesAreNotLost)
{
    // The 8 threads write 20 groups each, 160 different ids in all, so no write is meant to
    // replace another. If saving one group rewrote a stale copy of the whole store, other groups
    // would vanish.
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 20; ++i)
                settingsStore()->setGroupFavarityValye(QStringLiteral("g%1_%2").arg(t).arg(i), i + 1);
        });
    }
    // Values are read back only after every writer has finished, so a missing one is lost, not
    // late.
    for (auto &thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        // The stored values run from 1 to 20. A lost group would read as 0, so it can never be
        // mistaken for a stored value.
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(settingsStore()->getFavarityValueByGroupID(QStringLiteral("g%1_%2").arg(t).arg(i)), i + 1);
    }
}

// A null QString or an empty optional means no change: the setter returns with the earlier value
// still in place, so passing null cannot be used to clear a setting.
TEST(FeatureSettings, NilArgumentsLeaveValuesAsTheyWere)
{
    settingsStore()->setThemeDate("1");
    settingsStore()->setThemeDate(QString());
    EXPECT_EQ(settingsStore()->getThemeDate(), QStringLiteral("1"));
    settingsStore()->setKeyToneDate("2");
    settingsStore()->setKeyToneDate(QString());
    EXPECT_EQ(settingsStore()->getKeyToneDate(), QStringLiteral("2"));
    settingsStore()->setCollection(QVariantMap { { "x", "x" } });
    settingsStore()->setCollection(std::nullopt);
    EXPECT_EQ(settingsStore()->getCollection().value(), (QVariantMap { { "x", "x" } }));
    // With a null id the key would be the bare prefix PROGRESS, so the check is that no such entry
    // was written.
    settingsStore()->setProgress("0.1", QString());
    EXPECT_FALSE(settingsStore()->defaultsValue("PROGRESS").isValid());
}
