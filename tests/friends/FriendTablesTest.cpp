// The friend tables on a real per-user database, and the friend deletion against the local service.
#include <gtest/gtest.h>

#include "PeopleFixture.h"
#include "friends/FriendBL.h"
#include "friends/FriendDB.h"
#include "friends/FriendDao.h"
#include "platform/Dispatch.h"
#include "support/TestUtil.h"

namespace {

using FriendTables = PeopleFixture;

// Writes through a layer of its own; dropping it waits for the queued write.
void writeBatch(const QList<FriendInfoPtr> &friends)
{
    // The layer is local to the call, so the rows are stored when the call returns and a test may
    // read them at once through another layer.
    FriendBL bl;
    bl.addListFriendsRecordPartProperties2(friends);
}

TEST_F(FriendTables, CachedProfileWithoutRelationIsInvisible)
{
    // Fills the profile table only. A friend also needs a row in NewFriendInfo, so a reader that
    // looked at UserBaseInfo alone would return this person below.
    ASSERT_TRUE(
        exec(QStringLiteral("INSERT INTO UserBaseInfo (voxlinId, phoneNum, nickname) VALUES (?, ?, ?)"),
            { QStringLiteral("200"), QStringLiteral("13900000200"), QStringLiteral("路人") }));
    FriendBL bl;
    EXPECT_TRUE(bl.getALLFriendInfo().isEmpty());
    EXPECT_EQ(bl.getFriendByVoxLinId(QStringLiteral("200")), nullptr);
    EXPECT_EQ(bl.getFriendByPhoneNum(QStringLiteral("13900000200")), nullptr);
    EXPECT_FALSE(bl.getFriendInfoIsExists(QStringLiteral("13900000200")));
}

TEST_F(FriendTables, FriendIsFoundThroughEachOfItsNumberFormsOnly)
{
    // The second friend has no further forms, which sets up the lookup of the empty text.
    writeBatch({ makeFriend("100002", "13800000002", "+8613800000002", "008613800000002", "二号"),
        makeFriend("100003", "13800000003", {}, {}, "三号") });
    struct Case
    {
        const char *number;
        const char *expectedId; // null: no friend
    };
    const Case cases[] = {
        { "13800000002", "100002" },
        { "+8613800000002", "100002" },
        { "008613800000002", "100002" },
        { "8613800000002", nullptr },
        { "138 0000 0002", nullptr },
        { "13800000003", "100003" },
        // Friends without further forms store them as "": the empty text is still nobody's number.
        { "", nullptr },
    };
    FriendBL bl;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        const QString number = QString::fromLatin1(c.number);
        const FriendInfoPtr found = bl.getFriendByPhoneNum(number);
        // The existence check and the full read are separate calls and have to agree on each
        // number.
        EXPECT_EQ(bl.getFriendInfoIsExists(number), c.expectedId != nullptr);
        ASSERT_EQ(found != nullptr, c.expectedId != nullptr);
        if (found) {
            // The id is checked on the friend and on its profile, which shows that the two parts
            // belong to the same person.
            EXPECT_EQ(found->voxlinId(), QLatin1String(c.expectedId));
            EXPECT_EQ(found->userBaseInfo()->voxlinId(), QLatin1String(c.expectedId));
            // Single reads leave the remark and the display name unset.
            EXPECT_TRUE(found->remark().isNull());
            EXPECT_TRUE(found->showContactName().isNull());
        }
    }
    const FriendInfoPtr byId = bl.getFriendByVoxLinId(QStringLiteral("100002"));
    ASSERT_NE(byId, nullptr);
    EXPECT_EQ(byId->phoneNumFormat1(), QStringLiteral("+8613800000002"));
    EXPECT_EQ(byId->phoneNumFormat2(), QStringLiteral("008613800000002"));
}

TEST_F(FriendTables, BatchTwiceGivesOneRowEachAndUpdatesOnlyTheListedColumns)
{
    // After the phone come the two further forms, the nickname, the remark and the new mark. The
    // second friend leaves its texts unset to show how absent values are stored.
    writeBatch({ makeFriend("100002", "13800000002", "f1", "f2", "旧名", "备注", true),
        makeFriend("100003", "13800000003", {}, {}, {}, {}, true) });
    // Columns the batch never writes, filled by the profile layer.
    ASSERT_TRUE(exec(
        QStringLiteral("UPDATE UserBaseInfo SET voxlinName = 'acct', friendSex = 2, country = '0086', "
                       "email = 'a@b.c', qq = '123', province = '广东', city = '深圳' WHERE voxlinId = ?"),
        { QStringLiteral("100002") }));

    // Same id with every listed value changed, so a column that the second batch failed to update
    // would still show its old text.
    const FriendInfoPtr again = makeFriend("100002", "13800000009", "g1", "g2", "新名", "新备注", false);
    again->userBaseInfo()->setSignature(QStringLiteral("签名"));
    again->userBaseInfo()->setBirthday(QStringLiteral("1990-05-06"));
    again->userBaseInfo()->setEmail(QStringLiteral("changed@x.y"));
    again->userBaseInfo()->setFriendSex(1);
    writeBatch({ again, makeFriend("100003", "13800000003", {}, {}, {}, {}, true) });

    // Still two rows in each table after two batches, so a known id is updated and not inserted
    // again.
    EXPECT_EQ(count(QStringLiteral("UserBaseInfo")), 2);
    EXPECT_EQ(count(QStringLiteral("NewFriendInfo")), 2);
    const auto profile
        = rows(QStringLiteral("SELECT phoneNum, nickname, signature, birthday, voxlinName, friendSex, "
                              "country, email, qq, province, city FROM UserBaseInfo WHERE voxlinId = ?"),
            { QStringLiteral("100002") });
    ASSERT_EQ(profile.size(), 1);
    // The first four values come from the second batch, the other seven from the direct UPDATE
    // above.
    EXPECT_EQ(profile[0],
        (QVariantList { "13800000009", "新名", "签名", "1990-05-06", "acct", 2, "0086", "a@b.c", "123",
            "广东", "深圳" }));
    const auto relation = rows(
        QStringLiteral(
            "SELECT formatPhoneNum1, formatPhoneNum2, remark, isNew FROM NewFriendInfo WHERE voxlinId = ?"),
        { QStringLiteral("100002") });
    ASSERT_EQ(relation.size(), 1);
    // The mark goes from 1 to 0 here: the batch stores the value it is given, while a merge in the
    // in-memory roster does not clear a mark.
    EXPECT_EQ(relation[0], (QVariantList { "g1", "g2", "新备注", 0 }));

    // The read of all friends carries the remark and the short display name.
    const QList<FriendInfoPtr> all = FriendBL().getALLFriendInfo();
    ASSERT_EQ(all.size(), 2);
    // Told apart by id, so the test does not depend on the order of the rows.
    for (const FriendInfoPtr &f : all) {
        if (f->voxlinId() == QLatin1String("100002")) {
            EXPECT_EQ(f->remark(), QStringLiteral("新备注"));
            // The nickname is shown although a remark is set too.
            EXPECT_EQ(f->showContactName(), QStringLiteral("新名"));
            EXPECT_EQ(f->userBaseInfo()->email(), QStringLiteral("a@b.c"));
            EXPECT_FALSE(f->isNew());
        } else {
            // No nickname, no remark: the number; absent texts were stored as "".
            EXPECT_EQ(f->showContactName(), QStringLiteral("13800000003"));
            EXPECT_EQ(f->userBaseInfo()->nickname(), QString(QLatin1String("")));
            // Needed besides the comparison above, because Qt treats a null and an empty QString
            // as equal.
            EXPECT_FALSE(f->userBaseInfo()->nickname().isNull());
            EXPECT_TRUE(f->isNew());
        }
    }
}

TEST_F(FriendTables, AllReadClearsEveryNewMark)
{
    writeBatch({ makeFriend("100002", "13800000002", {}, {}, {}, {}, true),
        makeFriend("100003", "13800000003", {}, {}, {}, {}, true) });
    {
        // The inner scope drops this layer before the read below, so its queued update is done by
        // then.
        FriendBL bl;
        bl.updateAllNewFriends2Read();
    }
    for (const FriendInfoPtr &f : FriendBL().getALLFriendInfo())
        EXPECT_FALSE(f->isNew()) << f->voxlinId().toStdString();
}

// Deleting a friend at the service: on consent only the relation row goes; otherwise nothing changes and
// the caller gets the code and text.
TEST_F(FriendTables, DeleteFriendRemovesOnlyTheRelationOnConsent)
{
    enum class Setup { Related, NotRelated, ServiceDown, BrokenReply };
    struct Case
    {
        const char *label;
        Setup setup;
        int code;
        const char *description;
    };
    // The order matters: the consent case removes the relation at the service, which is why the
    // next case finds none and is refused with 404. A broken reply and a cut connection both end
    // in -10000 with the same text.
    const Case cases[] = {
        { "consent", Setup::Related, 0, "删除成功" },
        { "refusal", Setup::NotRelated, 404, "该用户不是您的好友" },
        { "reply not JSON", Setup::BrokenReply, -10000, "网络连接异常，请检查您的网络。" },
        // Last: the service stays down.
        { "connection cut", Setup::ServiceDown, -10000, "网络连接异常，请检查您的网络。" },
    };
    signInToService();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Puts back the relation row that the consent case deletes, so each case starts with
        // exactly one; for the later cases it just updates the row.
        writeBatch({ makeFriend("100002", "13800000002", {}, {}, "二号") });
        if (c.setup == Setup::Related)
            server.database().addFriendRelation(QStringLiteral("100001"), QStringLiteral("100002"));
        if (c.setup == Setup::BrokenReply)
            server.faults().add(
                { FaultInjector::Kind::MalformedJson, {}, QStringLiteral("/contacts/delfriends.php"), -1 });
        if (c.setup == Setup::ServiceDown)
            server.stop();

        // Empty until the callback runs, which keeps "no answer yet" apart from an answer with
        // code 0.
        std::optional<ApiError> answer;
        bool onMainThread = false;
        bool goneWhenAnswered = false;
        // Declared after the variables its callback writes to, so it is destroyed before them.
        FriendBL bl;
        bl.deleteFriendById(QStringLiteral("100002"), [&](const ApiError &error) {
            onMainThread = platform::isMainThread();
            // Reads the table from inside the callback: on consent the row has to be gone before
            // the caller is told, so that a reload made on the answer no longer finds the friend.
            goneWhenAnswered = FriendBL().getFriendByVoxLinId(QStringLiteral("100002")) == nullptr;
            answer = error;
        });
        ASSERT_TRUE(testutil::waitUntil([&] { return answer.has_value(); }, 30000));
        EXPECT_TRUE(onMainThread);
        EXPECT_EQ(answer->code, c.code);
        EXPECT_EQ(answer->description, QString::fromUtf8(c.description));
        EXPECT_EQ(goneWhenAnswered, c.code == 0);
        // Only code 0 removes the row; after a refusal or a failed call the local friend has to
        // remain.
        EXPECT_EQ(count(QStringLiteral("NewFriendInfo")), c.code == 0 ? 0 : 1);
        // The profile stays as the cached profile.
        EXPECT_EQ(count(QStringLiteral("UserBaseInfo")), 1);
        if (c.setup == Setup::Related)
            EXPECT_TRUE(server.database().friendIds(QStringLiteral("100001")).isEmpty());
        server.faults().clear();
    }
}

// Ids travel percent-encoded: the service reads back exactly the id sent, "+" included.
TEST_F(FriendTables, DeletedIdReachesTheServiceUnchanged)
{
    signInToService();
    // Sent unencoded, the "+" would be read as a space and "&userid=100003 x" would start a second
    // userid parameter.
    const QString odd = QStringLiteral("a+b&userid=100003 x");
    server.database().addFriendRelation(QStringLiteral("100001"), odd);
    // A second relation that a cut or misread id might hit; it has to survive the deletion.
    server.database().addFriendRelation(QStringLiteral("100001"), QStringLiteral("100003"));
    std::optional<ApiError> answer;
    FriendDao().deleteFriendById(odd, [&](const ApiError &e) { answer = e; });
    // Asserted without waiting: FriendDao answers before its call returns, whereas the FriendBL
    // deletion above is awaited.
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->code, 0);
    EXPECT_EQ(server.received().constLast().params.value(QStringLiteral("userid")), odd);
    EXPECT_EQ(
        server.database().friendIds(QStringLiteral("100001")), QStringList { QStringLiteral("100003") });
}

} // namespace
