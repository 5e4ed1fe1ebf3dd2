// Stranger ids and friends of friends on a real per-user database, with the number lookup answered by
// the local service.
#include <gtest/gtest.h>

#include "PeopleFixture.h"
#include "friends/FriendOfFriendBL.h"
#include "friends/FriendOfFriendDB.h"
#include "friends/StrangerBL.h"
#include "friends/StrangerDAO.h"
#include "friends/StrangerDB.h"
#include "support/TestUtil.h"

namespace {

using Strangers = PeopleFixture;

// Arguments go id, face, nick. An empty id makes the entry that the table refuses in the test
// below.
FriendOfFriendPtr fof(const QString &id, const QString &face, const QString &nick)
{
    auto f = std::make_shared<FriendOfFriend>();
    f->setVoxLinId(id);
    f->setFaceUrl(face);
    f->setNickName(nick);
    return f;
}

// The first lookup of a number returns empty at once and leads to a service request. The answer
// lands in the table, and the second lookup reads it from there.
TEST_F(Strangers, FirstLookupAnswersEmptyThenTheIdTheServiceGave)
{
    signInToService();
    StrangerBL strangers;
    struct Case
    {
        const char *number; // exactly as the caller passes it
        const char *id;
    };
    // A leading "+" reaches the service as "+", not as a blank.
    const Case cases[] = { { "13800000002", "100002" }, { "+8613800000003", "100003" } };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        const QString number = QString::fromLatin1(c.number);
        EXPECT_EQ(strangers.checkVoxlinIDExist(number), QString(QLatin1String("")));
        // The id arrives after the lookup has returned, so the test polls the table. A timeout
        // stops here, before the request log is read.
        ASSERT_TRUE(
            testutil::waitUntil([&] { return !StrangerDB().getVoxlinIDByCallNum(number).isEmpty(); }));
        EXPECT_EQ(server.received().constLast().params.value(QStringLiteral("mobile")), number);
        const auto asked = server.received().size();
        EXPECT_EQ(strangers.checkVoxlinIDExist(number), QLatin1String(c.id));
        // A known number is answered from the table alone.
        EXPECT_EQ(server.received().size(), asked);
    }
    // Ordering by ID gives the rows in the order they were added. The second number keeps its "+"
    // in the table too.
    const auto stored
        = rows(QStringLiteral("SELECT PHONENUM, VOXLINID FROM STRANGERCALLNUMLIST ORDER BY ID"));
    EXPECT_EQ(stored, (QList<QVariantList> { { "13800000002", "100002" }, { "+8613800000003", "100003" } }));
}

// Runs the service request directly, without the table: a registered number gives its id, an
// unregistered one a null id and no error, and a cut connection a null id with an error.
TEST_F(Strangers, ServiceLookupAnswers)
{
    enum class Setup { Normal, ServiceDown };
    struct Case
    {
        const char *label;
        const char *number;
        Setup setup;
        QString id;
        // Empty means the callback must carry no error.
        std::optional<int> errorCode;
    };
    const Case cases[] = {
        { "registered", "13800000003", Setup::Normal, QStringLiteral("100003"), std::nullopt },
        { "not registered", "13912345678", Setup::Normal, QString(), std::nullopt },
        { "connection cut", "13800000003", Setup::ServiceDown, QString(), -10000 },
    };
    signInToService();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The server is not started again within the loop, so this case has to stay last.
        if (c.setup == Setup::ServiceDown)
            server.stop();
        bool called = false;
        StrangerDAO().getStrangerIDByPhoneNum(
            QString::fromLatin1(c.number), [&](const QString &id, const std::optional<ApiError> &error) {
                called = true;
                EXPECT_EQ(id, c.id);
                // Qt counts a null and an empty QString as equal, so the comparison above can't
                // tell them apart. This one requires a truly null id where none was found.
                EXPECT_EQ(id.isNull(), c.id.isNull());
                // A failure here leaves only the lambda. The flag is set first, so the check after
                // the call still tells whether the callback ran.
                ASSERT_EQ(error.has_value(), c.errorCode.has_value());
                if (error) {
                    EXPECT_EQ(error->code, *c.errorCode);
                    EXPECT_EQ(error->description, kServerBusyText);
                }
            });
        // Checked without waiting: the callback must have run before the call returned. Its
        // captured references rely on that as well.
        EXPECT_TRUE(called);
    }
}

// Numbers are matched as exact text. Id "2" replaces "1" under 013900000001, while 13900000001,
// without the leading zero, is a separate number and gets "3": two rows in all.
TEST_F(Strangers, SaveKeepsOneIdPerNumberTheLatest)
{
    StrangerDB db;
    EXPECT_TRUE(db.addSrangerInfoWithID(QStringLiteral("1"), QStringLiteral("013900000001")));
    EXPECT_TRUE(db.addSrangerInfoWithID(QStringLiteral("2"), QStringLiteral("013900000001")));
    EXPECT_TRUE(db.addSrangerInfoWithID(QStringLiteral("3"), QStringLiteral("13900000001")));
    // An empty id or an empty number is refused and adds no row.
    EXPECT_FALSE(db.addSrangerInfoWithID(QString(QLatin1String("")), QStringLiteral("13900000009")));
    EXPECT_FALSE(db.addSrangerInfoWithID(QStringLiteral("4"), QString(QLatin1String(""))));

    EXPECT_EQ(db.getVoxlinIDByCallNum(QStringLiteral("013900000001")), QStringLiteral("2"));
    EXPECT_EQ(db.getVoxlinIDByCallNum(QStringLiteral("13900000001")), QStringLiteral("3"));
    EXPECT_EQ(db.getVoxlinIDByCallNum(QStringLiteral("13900000009")), QString(QLatin1String("")));
    EXPECT_EQ(count(QStringLiteral("STRANGERCALLNUMLIST")), 2);

    // Through the layer, in the background.
    StrangerBL().saveOrUpdateStrangerWithId(QStringLiteral("5"), QStringLiteral("13900000001"));
    // The number already holds "3", so the wait is for the value to turn to "5". Waiting for any
    // non-empty id would pass at once.
    ASSERT_TRUE(
        testutil::waitUntil([&] { return db.getVoxlinIDByCallNum(QStringLiteral("13900000001")) == "5"; }));
    // Still two: "5" took the place of "3" and added no row.
    EXPECT_EQ(count(QStringLiteral("STRANGERCALLNUMLIST")), 2);
}

// A list is saved through the layer and single entries through the table, then both are read back
// by id.
TEST_F(Strangers, FriendsOfFriendsAreKeptOnePerId)
{
    FriendOfFriendDB db;
    FriendOfFriendBL bl;
    bl.saveOrUpdateFriendOfFriendList({ fof("300", "http://a/300.png", "甲"),
        fof("", "http://a/x.png", "无名"), fof("301", "http://a/301.png", "乙") });
    // Three entries go in and two are kept. The one with an empty id is dropped without stopping
    // 301, which follows it.
    ASSERT_TRUE(testutil::waitUntil([&] { return count(QStringLiteral("friendoffriend")) == 2; }));

    EXPECT_TRUE(db.saveOrUpdateFriendOfFriend(fof("300", "http://a/300b.png", "甲二")));
    EXPECT_FALSE(db.saveOrUpdateFriendOfFriend(fof("", "x", "y")));
    // Saving 300 again replaced its row, and the refused entry added none.
    EXPECT_EQ(count(QStringLiteral("friendoffriend")), 2);

    const FriendOfFriendPtr replaced = bl.getFriendOfFriendById(QStringLiteral("300"));
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->voxLinId(), QStringLiteral("300"));
    EXPECT_EQ(replaced->faceUrl(), QStringLiteral("http://a/300b.png"));
    EXPECT_EQ(replaced->nickName(), QStringLiteral("甲二"));
    // Replacing 300 left the row of 301 as it was.
    EXPECT_EQ(bl.getFriendOfFriendById(QStringLiteral("301"))->nickName(), QStringLiteral("乙"));
    EXPECT_EQ(bl.getFriendOfFriendById(QStringLiteral("302")), nullptr);
    EXPECT_EQ(bl.getFriendOfFriendById(QString(QLatin1String(""))), nullptr);
}

} // namespace
