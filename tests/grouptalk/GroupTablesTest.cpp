// The local group tables and the store above them, on a real per-user database file.
#include <gtest/gtest.h>

#include "GroupFixture.h"
#include "account/UserBL.h"
#include "friends/FriendOfFriendBL.h"
#include "grouptalk/GroupChatBL.h"
#include "grouptalk/GroupChatDB.h"
#include "grouptalk/GroupChatExtraDB.h"
#include "grouptalk/GroupChatTopBL.h"
#include "grouptalk/GroupRelationDB.h"
#include "grouptalk/MessageDB.h"
#include "support/TestUtil.h"

namespace {

// Generous: the machine may be busy; a passing wait ends as soon as its event came.

using GroupTables = GroupFixture;

// Lists the ids in the order the group holds them, so a comparison also catches a changed order or
// a doubled row. A null id becomes "<null>" because Qt compares a null QString equal to an empty
// one, which would hide the difference.
QStringList memberIds(const GroupObjectPtr &g)
{
    QStringList ids;
    for (const GroupMemberPtr &m : g->members())
        ids.append(m->userId().isNull() ? QStringLiteral("<null>") : m->userId());
    return ids;
}

// Headers and memberships are written through two table classes, but reading a group joins them,
// so each step below changes one table and looks at the joined result.
TEST_F(GroupTables, ReadsOfHeadersAndMemberships)
{
    const GroupChatDB headers;
    const GroupRelationDB relations;
    headers.addGroupChatObject(group(QStringLiteral("g1"), QStringLiteral("一组"), {}));

    // A header without memberships reads back with the outer join's blank member.
    const GroupObjectPtr lone = headers.getGroupObjectByGroupID(QStringLiteral("g1"));
    EXPECT_EQ(lone->groupId(), QStringLiteral("g1"));
    EXPECT_EQ(memberIds(lone), QStringList { QStringLiteral("<null>") });
    // isNull() is stricter than a comparison with "": a nickname stored as empty text would pass
    // the latter, while the blank side of the join has no value at all.
    EXPECT_TRUE(lone->members().first()->groupNickName().isNull());

    // An id that is not stored: an object all the same, without id, with an empty member list.
    const GroupObjectPtr missing = headers.getGroupObjectByGroupID(QStringLiteral("nope"));
    // Asserted rather than expected, because the next lines dereference the pointer.
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->groupId().isNull());
    // The member list is optional, so "no list" and "an empty list" are separate states; the value
    // has to be there before its emptiness means anything.
    ASSERT_TRUE(missing->memberList().has_value());
    EXPECT_TRUE(missing->members().isEmpty());

    // Memberships written twice without a deletion are there twice.
    const QList<GroupMemberPtr> two { member(QStringLiteral("1"), QStringLiteral("g1")),
        member(QStringLiteral("2"), QStringLiteral("g1"), QStringLiteral("二")) };
    relations.addGroupChatObjects(two);
    relations.addGroupChatObjects(two);
    // Two writes of two rows give four entries, in the order written. The blank member is gone,
    // because the join now finds real rows for g1.
    EXPECT_EQ(memberIds(headers.getGroupObjectByGroupID(QStringLiteral("g1"))),
        (QStringList { "1", "2", "1", "2" }));
    EXPECT_EQ(relations.getGroupNickNameByGroupIDInDB(QStringLiteral("g1"), QStringLiteral("2")),
        QStringLiteral("二"));
    // Member 9 has no row. The comparison accepts a null as well as an empty string, so callers
    // may rely on emptiness here but not on which of the two they get.
    EXPECT_EQ(relations.getGroupNickNameByGroupIDInDB(QStringLiteral("g1"), QStringLiteral("9")),
        QLatin1String(""));

    // An empty list changes nothing.
    headers.replaceGroupChatObjects({});
    EXPECT_EQ(headers.getAllGroupIds(), QStringList { QStringLiteral("g1") });
}

// A notice carries a name, a picture, two times and a tip. The header takes its part, the tip goes
// to its own table, and the dictionary brings them together by group id.
TEST_F(GroupTables, HeaderMadeByAPushedNoticeAndItsTip)
{
    GroupChatBL store;
    store.addOrInsertGroupChatByGroupId(QStringLiteral("g7"), QStringLiteral("推送群"),
        QStringLiteral("http://x/p.png"), QStringLiteral("2026-01-01 10:00:00"),
        QStringLiteral("2026-01-02 10:00:00"), QStringLiteral("张三~~~~未接"));
    const GroupObjectPtr stored = GroupChatDB().getGroupObjectByGroupID(QStringLiteral("g7"));
    EXPECT_EQ(stored->name(), QStringLiteral("推送群"));
    EXPECT_FALSE(stored->receiveMsg());
    EXPECT_FALSE(stored->isGrupName());
    // One sum covers three counters that the notice does not supply; they have to read back as
    // zero.
    EXPECT_EQ(stored->maxMemberCount() + stored->callCount() + stored->currentCallCount(), 0);
    EXPECT_TRUE(stored->creatorUsersID().isNull());
    EXPECT_EQ(store.groupRedDotDictionary().value(QStringLiteral("g7")), QStringLiteral("张三~~~~未接"));

    // A second notice updates the row in place.
    store.addOrInsertGroupChatByGroupId(QStringLiteral("g7"), QStringLiteral("改名"), QString(), QString(),
        QString(), QStringLiteral("李四~~~~未接"));
    EXPECT_EQ(store.getGroupNameByGroupID(QStringLiteral("g7")), QStringLiteral("改名"));

    // A tip whose group has no header (deleted since) is not offered.
    GroupChatExtraDB().saveOrUpdateGroupRedDot(QStringLiteral("orphan"), QStringLiteral("x"));
    // Deleting the group comes after the orphan's tip was written, so from here on neither stored
    // tip has a header.
    store.deleteGroupByGroupID(QStringLiteral("g7"));
    EXPECT_TRUE(store.groupRedDotDictionary().isEmpty());
    // The two rows are g7 and orphan: the second notice for g7 reused its tip row, and deleting
    // the header left that row in place. The dictionary is therefore empty because tips without a
    // header are left out, not because the table is.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM GroupChatInfoExtra")).value(0).value(0).toInt(), 2);
}

TEST_F(GroupTables, PinningTwiceKeepsOneRowWithTheSecondTime)
{
    GroupChatTopBL pins;
    // Adding a group here only prepares its row: it starts unpinned and without an operation time,
    // as the checks below show.
    pins.addGroupChatTopObject(group(QStringLiteral("g1"), QString(), {}));
    auto fresh = pins.getLocalTopList().value(QStringLiteral("g1"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->operateTime, QLatin1String(""));
    EXPECT_FALSE(fresh->isTop);

    // No row for g2 exists yet, so this call has to create one; the later call with the same id
    // has to find it.
    pins.updateGroupID(QStringLiteral("g2"), true);
    // The time is set far back by hand because two pins in quick succession could carry the same
    // time, and a refreshed time could then not be told from an old one.
    exec(QStringLiteral("UPDATE GroupChatListTop SET vxGroupOperateTime = '2000-01-01 00:00:00'"));
    pins.updateGroupID(QStringLiteral("g2"), true);
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM GroupChatListTop WHERE vxGroupId = 'g2'"))
                  .value(0)
                  .value(0),
        1);
    const auto pinned = pins.getLocalTopList().value(QStringLiteral("g2"));
    EXPECT_TRUE(pinned->isTop);
    // Any other value proves that the second pin wrote the time again instead of leaving the
    // existing row untouched.
    EXPECT_NE(pinned->operateTime, QStringLiteral("2000-01-01 00:00:00"));
    pins.deleteGroupChatTopObject(QStringLiteral("g2"));
    EXPECT_FALSE(pins.getLocalTopList().contains(QStringLiteral("g2")));
}

// A non-empty member list replaces the stored memberships, also where rows were left without a header;
// an empty one keeps them.
TEST_F(GroupTables, ReplacingAGroupReplacesItsMembersOnlyWhenSomeCame)
{
    GroupChatBL store;
    store.addGroupChatObject(group(QStringLiteral("g1"), QStringLiteral("a"),
        { member(QStringLiteral("1"), QStringLiteral("g1")),
            member(QStringLiteral("2"), QStringLiteral("g1")) }));
    // The header changes from "a" to "b" while members 1 and 2 stay: an empty list counts as "no
    // members were delivered", not as "the group has none".
    store.replaceGroupChatObject(group(QStringLiteral("g1"), QStringLiteral("b"), {}));
    EXPECT_EQ(memberIds(store.getGroupObjectByGroupID(QStringLiteral("g1"))), (QStringList { "1", "2" }));
    EXPECT_EQ(store.getGroupNameByGroupID(QStringLiteral("g1")), QStringLiteral("b"));

    // Leftover memberships of a group whose header alone went.
    exec(QStringLiteral("DELETE FROM GroupChatInfo2"));
    // Rows 1 and 2 are still stored at this point. If old memberships were cleared only for groups
    // with a header, the read below would give 1, 2, 3 instead of 3.
    store.replaceGroupChatObject(group(
        QStringLiteral("g1"), QStringLiteral("c"), { member(QStringLiteral("3"), QStringLiteral("g1")) }));
    EXPECT_EQ(memberIds(store.getGroupObjectByGroupID(QStringLiteral("g1"))), QStringList { "3" });
}

// Each of the three members covers one source of a profile: 100002 the user table, 100003 the
// friends of friends, 100004 neither.
TEST_F(GroupTables, StoredMembersGetAProfile)
{
    GroupChatBL store;
    store.addGroupChatObject(group(QStringLiteral("g1"), QStringLiteral("a"),
        { member(QStringLiteral("100002"), QStringLiteral("g1")),
            member(QStringLiteral("100003"), QStringLiteral("g1")),
            member(QStringLiteral("100004"), QStringLiteral("g1")) }));
    auto cached = std::make_shared<UserBaseInfo>();
    cached->setVoxlinId(QStringLiteral("100002"));
    cached->setNickname(QStringLiteral("存着的"));
    cached->setPhoneNum(QStringLiteral("13800000002"));
    UserBL().updateBaseInfo(cached);
    auto fof = std::make_shared<FriendOfFriend>();
    fof->setVoxLinId(QStringLiteral("100003"));
    fof->setNickName(QStringLiteral("朋友的朋友"));
    fof->setFaceUrl(QStringLiteral("http://x/f.png"));
    FriendOfFriendBL().saveOrUpdateFriendOfFriendList({ fof });
    // Both profiles must be readable before the group is read, because the group is read once
    // below and a profile that arrived later would be missing from its members.
    ASSERT_TRUE(testutil::waitUntil(
        [] { return UserBL().getLocalFriendInfoById(QStringLiteral("100002")) != nullptr; }, testutil::kWaitMs));
    ASSERT_TRUE(testutil::waitUntil(
        [] { return FriendOfFriendBL().getFriendOfFriendById(QStringLiteral("100003")) != nullptr; },
        testutil::kWaitMs));

    const QList<GroupMemberPtr> members = store.getGroupObjectByGroupID(QStringLiteral("g1"))->members();
    // The size is asserted first, since the checks after it index into the list and count on the
    // order in which the members were added.
    ASSERT_EQ(members.size(), 3);
    EXPECT_EQ(members[0]->userBaseInfo()->nickname(), QStringLiteral("存着的"));
    EXPECT_EQ(members[1]->userBaseInfo()->nickname(), QStringLiteral("朋友的朋友"));
    EXPECT_EQ(members[1]->userBaseInfo()->faceUrl(), QStringLiteral("http://x/f.png"));
    EXPECT_EQ(members[2]->userBaseInfo()->voxlinId(), QStringLiteral("100004"));
    // With no profile found, the member still gets a profile object that carries its id, so
    // callers can use it without a null check; the nickname stays null.
    EXPECT_TRUE(members[2]->userBaseInfo()->nickname().isNull());
    // A null id gives no object here, unlike an unknown id read through GroupChatDB, which gives
    // an object without an id.
    EXPECT_EQ(store.getGroupObjectByGroupID(QString()), nullptr);
}

// A statement that fails inside a unit takes the unit's other statements back with it.
TEST_F(GroupTables, AFailedStatementRollsTheWholeUnitBack)
{
    // SQLite's RAISE(ABORT) undoes just the failing statement and leaves the transaction open.
    // Earlier statements of the unit would survive unless the code rolls back itself, which is
    // what this trigger makes visible.
    ASSERT_TRUE(
        exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON GroupChatInfo2 WHEN NEW.vxGroupName = "
                            "'boom' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    // The acceptable group comes first on purpose: g1 is already written when g2 is refused, so an
    // empty table afterwards shows that g1 was taken back.
    GroupChatDB().replaceGroupChatObjects({ group(QStringLiteral("g1"), QStringLiteral("fine"), {}),
        group(QStringLiteral("g2"), QStringLiteral("boom"), {}) });
    EXPECT_TRUE(GroupChatDB().getAllGroupIds().isEmpty());

    GroupChatDB().addGroupChatObject(group(QStringLiteral("g3"), QStringLiteral("kept"), {}));
    // The same for a single replacement: whatever it did to the old row before the refused insert
    // has to be undone, so "kept" is still there.
    GroupChatDB().replaceGroupChatObject(group(QStringLiteral("g3"), QStringLiteral("boom"), {}));
    EXPECT_EQ(GroupChatDB().getGroupNameByGroupIDInDB(QStringLiteral("g3")), QStringLiteral("kept"));
}

// Writing the members of a call replaces the earlier list of that group: after the second call g1
// holds 3 alone, and neither g2's list nor its deletion belongs to g1.
TEST_F(GroupTables, CallMembersAreReplacedPerGroup)
{
    GroupChatBL store;
    store.addSessionCallingMembers(QStringLiteral("g1"), { "1", "", "2" });
    store.addSessionCallingMembers(QStringLiteral("g1"), { "3" });
    store.addSessionCallingMembers(QStringLiteral("g2"), { "4" });
    EXPECT_EQ(store.getSessionCallingMembers(QStringLiteral("g1")), QStringList { "3" });
    store.deleteSessionCallingByGroupID(QStringLiteral("g2"));
    EXPECT_TRUE(store.getSessionCallingMembers(QStringLiteral("g2")).isEmpty());
}

TEST_F(GroupTables, MessagesKeepTheirFields)
{
    const MessageDB messages;
    MessageEntity m;
    m.fromUser = QStringLiteral("1");
    m.toUser = QStringLiteral("2");
    m.msgID = QStringLiteral("m1");
    m.message = QStringLiteral("你好");
    // Larger than 2147483647, the maximum of a signed 32-bit integer; a column or conversion of
    // that width would turn it into -294967296.
    m.tick = 4000000000u;
    ASSERT_TRUE(messages.insertMessage(m));
    // The same entity goes in again under a new id, so both rows share the peer "2" that is
    // counted further down.
    m.msgID = QStringLiteral("m2");
    ASSERT_TRUE(messages.insertMessage(m));
    ASSERT_TRUE(messages.updateStatus(QStringLiteral("m1"), 3));
    const auto back = messages.getMessageById(QStringLiteral("m1"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->tick, 4000000000u);
    EXPECT_EQ(back->status, 3);
    // The archive form is a second way of storing a message, so the text must also survive the
    // trip there and back.
    EXPECT_EQ(MessageEntity::fromArchive(back->toArchive()).message, QStringLiteral("你好"));
    EXPECT_EQ(messages.getMessagesByPeer(QStringLiteral("2")).size(), 2);
    ASSERT_TRUE(messages.deleteMessageById(QStringLiteral("m1")));
    EXPECT_FALSE(messages.getMessageById(QStringLiteral("m1")));
}

} // namespace
