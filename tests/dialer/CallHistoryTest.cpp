// The call history store and the two number lists on a real per-user database and the test's clock.
#include <gtest/gtest.h>

#include <vector>

#include "core/CallGroupingSource.h"
#include "dialer/CallAlertBL.h"
#include "dialer/CallRecDB.h"
#include "dialer/ExceptionNumBL.h"
#include "tests/dialer/DialerFixture.h"

namespace {

// Tests write rows through add or addInGroup and read them back through history or the store's own
// queries. add lets the settings object choose the group, while addInGroup fixes it, so the group
// tests don't depend on the grouping rule. Ages count back from kNow, which makes the limits at
// exactly 90 days and 7 days testable to the second.
class CallHistory : public DialerFixture
{
protected:
    void SetUp() override
    {
        DialerFixture::SetUp();
        // The grouping source is process-wide. It goes in after the base set-up and comes out
        // before the base tear-down, so it isn't left installed for the next test.
        CallGroupingSource::setInstance(std::make_shared<CallRecGroupingSource>());
    }
    void TearDown() override
    {
        CallGroupingSource::setInstance(nullptr);
        DialerFixture::TearDown();
    }

    // A row stamped `ago` seconds before now, in the group the settings store's rule gives it.
    void add(const QString &phone, qint64 ago = 0, int type = 6205, int seconds = 10,
        const QString &messageId = {})
    {
        CallRecord r;
        r.phone = phone;
        r.name = phone;
        r.tick = kNow - ago;
        r.seconds = seconds;
        r.callType = type;
        r.messageId = messageId;
        // The group is asked for before the row is stored, so the rule decides from the earlier
        // rows alone.
        r.groupID = UserInfoManager::sharedInstance()->getCallRecordGroupID(phone);
        db.addCallRecord(r);
    }
    // A row in a group of the test's choosing.
    void addInGroup(int group, const QString &phone, qint64 ago, const QString &ipDial = {})
    {
        CallRecord r;
        r.phone = phone;
        // The name differs from the number here, so a test can tell that both came from the same
        // row.
        r.name = QStringLiteral("name of ") + phone;
        r.tick = kNow - ago;
        r.callType = 5205;
        r.groupID = group;
        r.ipDial = ipDial;
        db.addCallRecord(r);
    }
    std::vector<CallRecord> history() const
    {
        std::vector<CallRecord> out;
        db.getAllCallRecords(out);
        return out;
    }

    CallRecDB db;
};

} // namespace

TEST_F(CallHistory, FirstGroupIsOneAndIncompleteRowsAreDropped)
{
    add(QStringLiteral("13911112222"));
    ASSERT_EQ(history().size(), 1u);
    EXPECT_EQ(history().at(0).groupID, 1);

    // Each row lacks one required field and has the other two, so a row that slips through points
    // at one check. The count stays at the 1 left by the first row.
    const struct
    {
        const char *why;
        QString phone, name;
        qint64 tick;
    } incomplete[] = {
        { "no number", "", "someone", kNow },
        { "no name", "13911113333", "", kNow },
        { "no time", "13911113333", "someone", 0 },
    };
    for (const auto &c : incomplete) {
        CallRecord r;
        r.phone = c.phone;
        r.name = c.name;
        r.tick = c.tick;
        db.addCallRecord(r);
        EXPECT_EQ(db.getNotUseIpPhoneNumCount(), 1) << c.why;
    }
}

// Only rows of the last 90 days count; each line is its group's newest row, however the rows were
// stamped, with the count of its recent rows.
TEST_F(CallHistory, GroupsOfTheLastNinetyDaysWithTheirNewestRow)
{
    // Held as qint64 so that the products below are worked out in 64 bits.
    constexpr qint64 day = 24 * 3600;
    // The window's edge is exclusive: an age of exactly 7,776,000 seconds is already out.
    addInGroup(1, QStringLiteral("111"), 90 * day); // exactly 90 days: gone
    // Out of the window as well, so group 2 is listed with a count of 1 although it holds two
    // rows.
    addInGroup(2, QStringLiteral("222"), 91 * day);
    addInGroup(2, QStringLiteral("2222"), 2 * day); // the recent row of an old group
    addInGroup(3, QStringLiteral("333"), 1 * day);
    addInGroup(3, QStringLiteral("3333"), 3 * day); // inserted last, stamped earlier
    // Insertion order and stamps disagree on purpose. This row is the oldest by stamp but the last
    // one written, and its number, name and time stand for the group. By its highest stamp, 1 day,
    // group 3 would have come before group 2.
    addInGroup(3, QStringLiteral("33333"), 5 * day);

    const auto rows = history();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(0).groupID, 2); // its newest row (2 days) is newer than group 3's (5 days)
    EXPECT_EQ(rows.at(0).phone, QStringLiteral("2222"));
    EXPECT_EQ(rows.at(0).groupCount, 1);
    EXPECT_EQ(rows.at(1).groupID, 3);
    EXPECT_EQ(rows.at(1).phone, QStringLiteral("33333"));
    EXPECT_EQ(rows.at(1).name, QStringLiteral("name of 33333"));
    EXPECT_EQ(rows.at(1).groupCount, 3);
    EXPECT_EQ(db.getCallRecordByGroupID(3), QStringLiteral("33333"));
    // isNull is stricter than isEmpty: an unknown group must give a null string, not just an empty
    // one.
    EXPECT_TRUE(db.getCallRecordByGroupID(99).isNull());

    std::vector<CallRecord> group;
    db.getCallRecords(group, 3);
    ASSERT_EQ(group.size(), 3u);
    EXPECT_EQ(group.at(0).phone, QStringLiteral("333"));
    EXPECT_EQ(group.at(2).phone, QStringLiteral("33333"));
}

TEST_F(CallHistory, AHundredFiftyGroupsListTheHundredNewest)
{
    // Group g is stamped 150 - g seconds ago, so group 1 is 149 seconds old and group 150 is
    // stamped now. Keeping the newest 100 leaves groups 150 down to 51.
    for (int g = 1; g <= 150; ++g)
        addInGroup(g, QString::number(10000 + g), 150 - g);
    const auto rows = history();
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().groupID, 150);
    EXPECT_EQ(rows.back().groupID, 51);
}

TEST_F(CallHistory, MessageIdIsWrittenOnceAndGroupIdsRiseAfterDeleteAll)
{
    EXPECT_FALSE(db.getCallRecordMessageIdExists(QStringLiteral("push-1")));
    add(QStringLiteral("13911112222"), 0, 6204, 0, QStringLiteral("push-1"));
    EXPECT_TRUE(db.getCallRecordMessageIdExists(QStringLiteral("push-1")));
    // A null id is reported as absent even though the history has a row.
    EXPECT_FALSE(db.getCallRecordMessageIdExists(QString()));

    add(QStringLiteral("13911113333"));
    // Without a number the call gives the highest group id in use: two numbers made groups 1 and
    // 2. On an empty history it gives 0.
    const int before = db.getCallRecordGroupID();
    ASSERT_EQ(before, 2);
    db.deleteAllCallRecords();
    EXPECT_EQ(db.getCallRecordGroupID(), 0);
    add(QStringLiteral("13911114444"));
    // The new row gets 3, not 1. The next id therefore can't come from the remaining rows, and an
    // id from before the deletion isn't handed out again.
    EXPECT_EQ(db.getCallRecordGroupID(), before + 1);
}

// The grouping rule sees this store: a missed free call starts a new group for the same number.
TEST_F(CallHistory, MissedStateSplitsGroups)
{
    auto *settings = UserInfoManager::sharedInstance();
    // The state is set before the rows it applies to, because add asks for the group while it
    // builds the row. The first two rows share one group and the next two, with type 6204 and 0
    // seconds, share another.
    settings->setCurrentCallIfSuc(false);
    add(QStringLiteral("13911112222"));
    add(QStringLiteral("13911112222"));
    settings->setCurrentCallIfSuc(true);
    add(QStringLiteral("13911112222"), 0, 6204, 0);
    add(QStringLiteral("13911112222"), 0, 6204, 0);
    const auto rows = history();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at(0).groupCount, 2);
    EXPECT_EQ(rows.at(1).groupCount, 2);
    EXPECT_TRUE(db.getLastCallSec());
    EXPECT_EQ(db.getLastCallType(0), 6204);
}

TEST_F(CallHistory, WeekCountEndsAt604800Seconds)
{
    // 604800 is 7 * 24 * 3600. A row one second younger counts for the week, a row of exactly that
    // age doesn't, and the unlimited count takes both.
    addInGroup(1, QStringLiteral("1"), 604799);
    addInGroup(2, QStringLiteral("2"), 604800);
    EXPECT_EQ(db.getNotUseIpPhoneNumCountIn7Day(), 1);
    EXPECT_EQ(db.getNotUseIpPhoneNumCount(), 2);
    // The exception store's week count must agree with the history's on the same rows.
    EXPECT_EQ(ExceptionNumDB().getNotUseIpPhoneNumCountIn7Day(), 1);
}

// Numbers compare as exact text: "+86" in front is another number, for the counts and the prefix too.
TEST_F(CallHistory, NumbersCompareAsExactText)
{
    addInGroup(1, QStringLiteral("13911112222"), 10, QStringLiteral("17951"));
    // Same number, five seconds newer and without a prefix, so it hides the 17951 of the row
    // before.
    addInGroup(1, QStringLiteral("13911112222"), 5);
    addInGroup(2, QStringLiteral("+8613911113333"), 1, QStringLiteral("17951"));
    EXPECT_EQ(db.getCallRecordByNum(QStringLiteral("13911112222")), 2);
    EXPECT_EQ(db.getCallRecordByNum(QStringLiteral("+8613911112222")), 0);
    // The newest row of the number decides: its prefix is empty.
    EXPECT_EQ(db.getIpDialFlag(QStringLiteral("13911112222")), QString());
    EXPECT_EQ(db.getIpDialFlag(QStringLiteral("+8613911113333")), QStringLiteral("17951"));
    // QString() equals an empty string as well as a null one, so this accepts either when no row
    // matches.
    EXPECT_EQ(db.getIpDialFlag(QStringLiteral("13911113333")), QString());
}

TEST_F(CallHistory, ExceptionNumbersAndPromptedNumbers)
{
    ExceptionNumBL exceptions;
    auto item = [](const char *phone, const char *name) {
        auto p = std::make_shared<ConfigNotUsePhoneNum>();
        p->phoneNum = QString::fromUtf8(phone);
        p->name = QString::fromUtf8(name);
        return p;
    };
    exceptions.addConfigNotUsePhoneNum(item("13911112222", "张三"));
    exceptions.addConfigNotUsePhoneNum(item("13911112222", "张三"));
    exceptions.addConfigNotUsePhoneNum(item("+8613911113333", ""));
    // An item without a number is still stored, but a null pointer is ignored. With the duplicate
    // kept as its own row, five calls leave four rows.
    auto noNumber = std::make_shared<ConfigNotUsePhoneNum>();
    exceptions.addConfigNotUsePhoneNum(noNumber);
    exceptions.addConfigNotUsePhoneNum(nullptr);
    EXPECT_EQ(exceptions.getConfigNotUsePhoneNumCount(), 4);
    std::vector<ConfigNotUsePhoneNumPtr> all;
    exceptions.getAllNotUseIpPhoneNum(all);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.at(0)->name, QStringLiteral("张三"));
    EXPECT_EQ(all.at(3)->phoneNum, QString());
    // Deleting goes by number and removes both duplicates, so 4 becomes 2.
    exceptions.deleteNotUseIpPhoneNum(QStringLiteral("13911112222"));
    EXPECT_EQ(exceptions.getConfigNotUsePhoneNumCount(), 2);

    CallAlertBL alerts;
    EXPECT_FALSE(alerts.getCallAlertExistsByNum(QStringLiteral("13911112222")));
    alerts.addCallAlert(QStringLiteral("13911112222"));
    EXPECT_TRUE(alerts.getCallAlertExistsByNum(QStringLiteral("13911112222")));
    EXPECT_FALSE(alerts.getCallAlertExistsByNum(QStringLiteral("+8613911112222")));
    // One digit short: a stored number isn't matched by its beginning.
    EXPECT_FALSE(alerts.getCallAlertExistsByNum(QStringLiteral("1391111222")));
}
