// The member label every group screen uses, and the starting values of the group records.
#include <gtest/gtest.h>

#include "core/UserInfoManager.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "friends/PeopleFixture.h"
#include "grouptalk/GroupMember.h"
#include "grouptalk/GroupObject.h"
#include "grouptalk/GroupTalkDAO.h"
#include "models/ContactInfo.h"

namespace {

// Checks which label a group member gets and how fresh group and meet-call records start. For the
// label, a friend is made whose display name is the marker "before", then placed in the number
// cache, in the roster or nowhere, and a member with matching ids is asked for showName(). The
// marker reveals whether that call also wrote to the friend. The number cache, the roster and the
// login id are process-wide, so each case clears the two stores before it fills them.
FriendInfoPtr knownFriend(const QString &id, const QString &phone, const QString &nickname)
{
    FriendInfoPtr info = makeFriend(id, phone, QString(), QString(), nickname);
    info->setShowContactName(QStringLiteral("before"));
    return info;
}

// The number cache entry for a phone number: a book person (named by the user or not) and a friend.
void cacheNumber(
    const QString &phone, const FriendInfoPtr &friendInfo, const QString &contactName = QString())
{
    auto entry = std::make_shared<PhoneNumber2FriendInfoContactInfo>();
    // A null name, the default, leaves the entry without a contact. Any other name creates one,
    // and only a non-empty name marks it as named by the user.
    if (!contactName.isNull()) {
        auto contact = std::make_shared<ContactInfo>();
        contact->setName(contactName);
        contact->setUserHaveSetUserName(!contactName.isEmpty());
        entry->setContact(contact);
    }
    entry->setFriendInfo(friendInfo);
    FriendContactMapObj::instance()->setData(entry, phone);
}

// The rows follow the order of precedence: group nickname, the user's own contact name, the cached
// friend's nickname or else the number, the roster friend, the profile nickname, and last 我 for
// the signed-in user or 未知 for others. A row usually also fills a lower source, such as "nick" in
// the profile, to prove that the higher one wins.
TEST(GroupModels, ShowNameTakesTheFirstCaseThatHoldsAndIsNeverEmpty)
{
    // Only the row with user 100001 matches this id and may fall back to 我; the others use 100009.
    UserInfoManager::sharedInstance()->setLoginUserId(QStringLiteral("100001"));
    enum class Setup { None, NamedContact, UnnamedContactFriend, Roster };
    struct Case
    {
        const char *label;
        const char *userId;
        const char *groupNick;
        const char *profileNick;
        Setup setup;
        const char *friendNick; // of the friend the setup makes
        const char *expected;
        // showName() has a side effect: a label found through the number cache is stored on the
        // friend, while a group nickname or a roster hit leaves "before" in place.
        const char *friendShowsAfter; // the friend's display name afterwards
    };
    const Case cases[] = {
        { "group nickname beats a named contact", "100009", "老王", "", Setup::NamedContact, "Wang", "老王",
            "before" },
        { "the contact's own name, stored on the friend", "100009", "", "nick", Setup::NamedContact, "Wang",
            "王五", "王五" },
        { "cached friend without nickname or remark: the number", "100009", "", "nick",
            Setup::UnnamedContactFriend, "", "13900000009", "13900000009" },
        { "cached friend's nickname", "100009", "", "nick", Setup::UnnamedContactFriend, "Fred", "Fred",
            "Fred" },
        { "roster friend by id, nothing stored", "100009", "", "nick", Setup::Roster, "Rosa", "Rosa",
            "before" },
        { "own profile nickname", "100009", "", "自己的", Setup::None, "", "自己的", "" },
        { "the signed-in user without a name", "100001", "", "", Setup::None, "", "我", "" },
        { "anybody else without a name", "100009", "", "", Setup::None, "", "未知", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // All rows share one phone number, so an entry left from an earlier row would be found
        // again.
        FriendContactMapObj::instance()->clearMemoryData();
        FriendList::resetForTesting();
        const QString phone = QStringLiteral("13900000009");
        const FriendInfoPtr known
            = knownFriend(QLatin1String(c.userId), phone, QString::fromUtf8(c.friendNick));
        switch (c.setup) {
        case Setup::None:
            break;
        case Setup::NamedContact:
            cacheNumber(phone, known, QStringLiteral("王五"));
            break;
        case Setup::UnnamedContactFriend:
            cacheNumber(phone, known, QLatin1String(""));
            break;
        case Setup::Roster:
            FriendList::sharedInstance()->addOrUpdatePartFriendInfo(known);
            break;
        }
        GroupMember m;
        m.setUserId(QLatin1String(c.userId));
        m.setGroupNickName(QString::fromUtf8(c.groupNick));
        m.userBaseInfo()->setNickname(QString::fromUtf8(c.profileNick));
        m.userBaseInfo()->setVoxlinId(QLatin1String(c.userId));
        // The roster is found by id alone: the member's profile carries no number then.
        if (c.setup != Setup::Roster)
            m.userBaseInfo()->setPhoneNum(phone);
        // In the rows without a setup the phone is set but nothing is cached under it. The number
        // then serves only as a key and is not shown, so the last row gives 未知 and not
        // 13900000009.
        EXPECT_EQ(m.showName(), QString::fromUtf8(c.expected));
        // Without a setup the friend was never registered, so there is no effect on it to check.
        if (c.setup != Setup::None)
            EXPECT_EQ(known->showContactName(), QString::fromUtf8(c.friendShowsAfter));
    }
}

// An unset list and an empty list are different states here, so the checks ask has_value() first
// and isEmpty() only after it.
TEST(GroupModels, NewRecordsStartAsTheScreensExpect)
{
    GroupObject group;
    EXPECT_TRUE(group.receiveMsg());
    EXPECT_FALSE(group.isGrupName());
    EXPECT_EQ(
        group.maxMemberCount() + group.callCount() + group.currentCallCount() + group.favoritCount(), 0);
    EXPECT_FALSE(group.memberList().has_value());
    EXPECT_TRUE(group.groupId().isNull());
    // A member without a name anywhere and without a profile still gets a label.
    GroupMember bare;
    // showName() must get through all its lookups without a profile, so it cannot assume that
    // userBaseInfo() is there.
    bare.setUserBaseInfo(nullptr);
    EXPECT_EQ(bare.showName(), QStringLiteral("未知"));

    // A meet call a reply filled without "userlist" has an empty list; an unfilled one has none.
    EXPECT_FALSE(MeetCallObject().memberList.has_value());
    // One key in the record is enough to count as filled, which gives a present but empty list.
    // The empty record at the end still returns an object, but its list stays unset.
    const auto filled = GroupTalkDAO::meetCallFromRecord(
        { { QStringLiteral("meetcallid"), QStringLiteral("meet_1_2_3") } }, QStringLiteral("200001"));
    ASSERT_TRUE(filled->memberList.has_value());
    EXPECT_TRUE(filled->memberList->isEmpty());
    EXPECT_FALSE(GroupTalkDAO::meetCallFromRecord({}, QStringLiteral("200001"))->memberList.has_value());
}

} // namespace
