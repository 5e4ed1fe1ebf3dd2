// Incoming-call, invitation and push notices over a recording notifier, with the names they show read
// from a real per-user database, the number cache and the installed lookups.
#include <gtest/gtest.h>

#include <functional>

#include "calls/CallPeerLookups.h"
#include "calls/InComingUILocalNotificationShared.h"
#include "calls/LocalNotification.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/UserInfoManager.h"
#include "friends/FriendBL.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendOfFriendBL.h"
#include "friends/FriendOfFriendDB.h"
#include "friends/PeopleFixture.h"
#include "models/ContactInfo.h"
#include "platform/gui/Notifier.h"

namespace {

// Leaves the two arguments between phone and nickname empty, so a test row spells out just the
// fields that can supply a name.
FriendInfoPtr person(
    const QString &id, const QString &phone, const QString &nickname = {}, const QString &remark = {})
{
    return makeFriend(id, phone, {}, {}, nickname, remark);
}

// The code under test works through process-wide singletons, so the fixture points them at a
// recorder and a database before each test and clears them afterwards. A test that fills another
// shared store needs to clear it here too, or its data can leak into the next test.
class Notices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserInfoManager::sharedInstance()->saveName(
            QStringLiteral("13800000001"), QStringLiteral("demo1234"));
        UserInfoManager::sharedInstance()->saveCountryCode(QStringLiteral("0086"));
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
        platform::Notifier::setInstance(&notifier);
        // The kept incoming notice lives in a singleton that outlasts a test; one left over would
        // count as an earlier call and be cancelled by the next.
        InComingUILocalNotificationShared::instance()->resetForTesting();
    }
    void TearDown() override
    {
        // The installed pointer refers to a member of this fixture, which is destroyed right after
        // TearDown, so it has to be taken out first.
        platform::Notifier::setInstance(nullptr);
        InComingUILocalNotificationShared::instance()->resetForTesting();
        FriendContactMapObj::instance()->clearMemoryData();
        DBManager::resetForTesting();
    }
    // The lookups over the friend table, the number cache and the friend-of-friend table, as the app
    // installs them.
    static void lookUpTheStores()
    {
        // The lambdas capture nothing and fetch the store on each call, so they hold no pointer
        // into the fixture that installed them.
        auto &l = CallPeerLookups::instance();
        l.storedFriendByVoxLinId = [](const QString &id) { return FriendBL().getFriendByVoxLinId(id); };
        l.numberCacheEntry
            = [](const QString &number) { return FriendContactMapObj::instance()->getDataByPhoneNumber(number); };
        l.friendOfFriendById = [](const QString &id) { return FriendOfFriendBL().getFriendOfFriendById(id); };
    }
    static void storeFriends(const QList<FriendInfoPtr> &friends)
    {
        FriendBL bl; // dropping it waits for the queued write
        bl.addListFriendsRecordPartProperties2(friends);
    }

    platform::RecordingNotifier notifier;
};

} // namespace

TEST_F(Notices, TwoCallsLeaveTheSecondAndRaiseTheBadgeByTwo)
{
    // Starting from 3 shows that the badge is raised rather than set: two calls give 3 + 2 = 5.
    notifier.badge = 3;
    LocalNotification::sharedInstance()->startIncomingCall(QStringLiteral("200"), QStringLiteral("甲"));
    // Neither name can be resolved here, so the body below is built from both fallbacks, 您的好友 for
    // the inviter and Voxlin群 for the group.
    LocalNotification::sharedInstance()->startGroupChatIncomingCall(QStringLiteral("300"), QString());
    const auto shown = notifier.onScreen();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].alertBody, QStringLiteral("您的好友 正在邀请你加入群聊(Voxlin群)"));
    EXPECT_EQ(shown[0].alertAction, QStringLiteral("接听"));
    EXPECT_EQ(shown[0].soundName, QStringLiteral("ringing.wav"));
    // The recorder's presented list keeps notices that have left the screen, so the first call's
    // text can still be read after the second replaced it.
    EXPECT_EQ(notifier.presented[0].alertBody, QStringLiteral("甲 正在呼叫您"));
    EXPECT_EQ(notifier.badge, 5);

    LocalNotification::sharedInstance()->stopIncomingCall();
    EXPECT_TRUE(notifier.onScreen().isEmpty());
    EXPECT_FALSE(InComingUILocalNotificationShared::instance()->inComingNOtification());
    LocalNotification::sharedInstance()->stopIncomingCall(); // nothing kept: nothing more cancelled
    // One cancellation came from the second call replacing the first, the other from the first
    // stop.
    EXPECT_EQ(notifier.cancelled.size(), 2);
}

// A call or an invitation asks for an answer: its notice offers 接听 and 拒绝, says which kind of call
// it rings for and marks the window as wanting attention; a push asks for none of that.
TEST_F(Notices, CallNoticesOfferBothAnswersAndAskForAttention)
{
    const struct
    {
        const char *label;
        std::function<void()> show;
        QStringList otherActions;
        QString kind;
        int attention;
    } cases[] = {
        { "a call", [] { LocalNotification::sharedInstance()->startIncomingCall(QStringLiteral("200"), {}); },
            { QStringLiteral("拒绝") }, QStringLiteral("p2p"), 1 },
        { "an invitation",
            [] { LocalNotification::sharedInstance()->startGroupChatIncomingCall(QStringLiteral("300"), {}); },
            { QStringLiteral("拒绝") }, QStringLiteral("group"), 1 },
        { "a push",
            [] {
                LocalNotification::sharedInstance()->startIncomingPushMessage(
                    QStringLiteral("推送"), {}, {}, {}, {});
            },
            {}, QString(), 0 },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // The recorder is shared by the rows, so its counts start afresh for each; otherwise
        // presented[0] would still be the first row's notice. The kept notice is not reset.
        notifier.presented.clear();
        notifier.attentionDemands = 0;
        c.show();
        ASSERT_EQ(notifier.presented.size(), 1);
        EXPECT_EQ(notifier.presented[0].otherActions, c.otherActions);
        // For a notice without this key, value() gives an invalid QVariant whose toString() is
        // empty, which matches the push row's empty kind.
        EXPECT_EQ(notifier.presented[0].userInfo.value(QStringLiteral("call")).toString(), c.kind);
        EXPECT_EQ(notifier.attentionDemands, c.attention);
    }
}

TEST_F(Notices, APushIsHeldBackOnlyWhileAnEarlierNoticeIsPending)
{
    LocalNotification::sharedInstance()->startIncomingCall(QStringLiteral("200"), {});
    // The call notice is on the screen, no longer pending: the push still shows.
    LocalNotification::sharedInstance()->startIncomingPushMessage(QStringLiteral("生日快乐"),
        QStringLiteral("happy_birthday"), QString(), QVariant(), QVariantMap { { "k", "v" } });
    ASSERT_EQ(notifier.presented.size(), 2);
    // Taken as a copy because the later pushes append to the list, which could leave a reference
    // dangling.
    const platform::LocalNotification push = notifier.presented[1];
    EXPECT_EQ(push.alertAction, QStringLiteral("显示"));
    EXPECT_EQ(push.userInfo.value("cmd").toString(), QStringLiteral("happy_birthday"));
    // The push was given a null string and an invalid QVariant; the notice's url and list must
    // both still compare equal to an empty string.
    EXPECT_EQ(push.userInfo.value("url"), QVariant(QString("")));
    EXPECT_EQ(push.userInfo.value("list"), QVariant(QString("")));
    EXPECT_EQ(push.userInfo.value("data").toMap().value("k").toString(), QStringLiteral("v"));
    // This is the call's single raise; the push adds nothing to the badge.
    EXPECT_EQ(notifier.badge, 1);
    // A push is not the kept incoming notice.
    EXPECT_EQ(InComingUILocalNotificationShared::instance()->inComingNOtification()->alertAction,
        QStringLiteral("接听"));

    // From here presented notices stay pending. 一 goes out because nothing is pending yet, making
    // 2 + 1 = 3 presented; 二 then finds 一 pending and is dropped, neither replacing it nor joining
    // the list.
    notifier.holdDelivery = true;
    LocalNotification::sharedInstance()->startIncomingPushMessage(QStringLiteral("一"), {}, {}, {}, {});
    LocalNotification::sharedInstance()->startIncomingPushMessage(QStringLiteral("二"), {}, {}, {}, {});
    EXPECT_EQ(notifier.presented.size(), 3);
    EXPECT_EQ(notifier.presented.last().alertBody, QStringLiteral("一"));
}

TEST_F(Notices, CallerNamesChainDownToTheStrangerName)
{
    auto &l = CallPeerLookups::instance();
    // The return type is spelled out because the branches return a FriendInfoPtr and a nullptr,
    // from which a lambda cannot deduce one type.
    l.rosterFriendByVoxLinId = [](const QString &id) -> FriendInfoPtr {
        if (id == u"101")
            return person("101", "13900000101");
        // The nickname is there to be ignored: row 102 expects 陌生号码, so a roster friend without an
        // address-book name shows neither the nickname nor the passed display name.
        if (id == u"102")
            return person("102", "13900000102", "昵称");
        return nullptr;
    };
    l.nameByPhoneNumber
        = [](const QString &n) { return n == u"13900000101" ? QStringLiteral("王五") : QString(); };
    // Outside the roster the display name comes first, then the id, then the stranger name: 500
    // with 显示名 gives 显示名, 500 without it gives 500, and two empty strings give 陌生号码.
    const struct
    {
        const char *id, *display, *expected;
    } cases[] = {
        { "101", "显示名", "王五" }, // a roster friend: the address book's name
        { "102", "显示名", "陌生号码" }, // a roster friend the address book does not name
        { "500", "显示名", "显示名" },
        { "500", "", "500" },
        { "", "", "陌生号码" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LocalNotification::callerName(QString::fromUtf8(c.id), QString::fromUtf8(c.display)),
            QString::fromUtf8(c.expected));
    }
}

TEST_F(Notices, InviterAndGroupNamesChainDownToTheirFallbacks)
{
    // 204 and 205 have a nickname in the table as well as a cache entry, so their rows show that
    // the cache wins over the table. 201 has no cache entry and falls through to its table
    // nickname.
    storeFriends({ person("201", "13900000201", "二零一"), person("202", "13900000202", "", "备注二"),
        person("203", "13900000203"), person("204", "13900000204", "表里的"),
        person("205", "13900000205", "表里的") });
    FriendOfFriendDB().saveOrUpdateFriendOfFriend([] {
        auto p = std::make_shared<FriendOfFriend>();
        p->setVoxLinId(QStringLiteral("301"));
        p->setNickName(QStringLiteral("群友"));
        return p;
    }());
    auto named = std::make_shared<ContactInfo>();
    named->setName(QStringLiteral("通讯录名"));
    // The contact's name counts because of this flag. The contact for 205 leaves it unset, so its
    // name 不用 is passed over for the remark of the friend in the same entry.
    named->setUserHaveSetUserName(true);
    auto entry = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
    entry->setContact(named);
    // The cache is keyed by phone number while inviterName takes an id, so 204 is found by way of
    // the number in its stored friend row.
    FriendContactMapObj::instance()->setData(entry, QStringLiteral("13900000204"));
    auto unnamed = std::make_shared<ContactInfo>();
    unnamed->setName(QStringLiteral("不用"));
    auto mapped = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
    mapped->setContact(unnamed);
    mapped->setFriendInfo(person("205", "13900000205", "", "名单备注"));
    FriendContactMapObj::instance()->setData(mapped, QStringLiteral("13900000205"));
    // With no lookups installed the stores are not reached: the fallback, never a crash.
    EXPECT_EQ(LocalNotification::inviterName(QStringLiteral("204")), QStringLiteral("您的好友"));
    // Installed after the check above, which needs the lookups to be absent while the stores
    // already hold data.
    lookUpTheStores();

    // 301 is missing from the friend table and gets its name from the friend-of-friend table; 302
    // is in neither, so it ends at the fallback like the empty id.
    const struct
    {
        const char *id, *expected;
    } inviters[] = {
        { "201", "二零一" },
        { "202", "您的好友" }, // the table's read by id carries no remark
        { "203", "您的好友" },
        { "204", "通讯录名" },
        { "205", "名单备注" },
        { "301", "群友" },
        { "302", "您的好友" },
        { "", "您的好友" },
    };
    for (const auto &c : inviters) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(LocalNotification::inviterName(QString::fromUtf8(c.id)), QString::fromUtf8(c.expected));
    }

    EXPECT_EQ(LocalNotification::groupName(QStringLiteral("g1")), QStringLiteral("Voxlin群"));
    auto &l = CallPeerLookups::instance();
    // An empty result means that the user set no name: g2 gets one and falls back to Voxlin群, just
    // as g1 did before this lookup was installed.
    l.userSetGroupName
        = [](const QString &g) { return g == u"g1" ? QStringLiteral("周末爬山") : QString(); };
    EXPECT_EQ(LocalNotification::groupName(QStringLiteral("g1")), QStringLiteral("周末爬山"));
    EXPECT_EQ(LocalNotification::groupName(QStringLiteral("g2")), QStringLiteral("Voxlin群"));
    EXPECT_EQ(LocalNotification::groupName(QString()), QStringLiteral("Voxlin群"));
}
