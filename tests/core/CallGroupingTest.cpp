/*
 * Checks how the user store assigns call records to groups and how it remembers the ids of pushed
 * messages. For grouping, the store combines its saved last group and number with answers from a
 * CallGroupingSource, which is a settable fake in most tests and the database-backed source in
 * one. The tests share one store, so the values a case depends on are written to it first.
 * Threaded tests check that reading and updating the saved values acts as one step.
 */
#include <QDateTime>

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "core/BaseDB.h"
#include "core/CallGroupingSource.h"
#include "core/CallRecordGroupingSource.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/UserInfoManager.h"
#include "platform/TimerSource.h"

namespace {

UserInfoManager *store()
{
    return UserInfoManager::sharedInstance();
}

// Answers with whatever the test has set, ignoring the group id and number it is asked about.
struct FakeHistory : CallGroupingSource
{
    qint64 groupTick = 0;
    bool newestMissed = false;
    QStringList friendNumbers;
    qint64 getLastTick(int) override { return groupTick; }
    bool getLastCallSec() override { return newestMissed; }
    QStringList friendNumbersFor(const QString &) override { return friendNumbers; }
};

// A time in May 2024 in the machine's own time zone, so the cases around midnight hold wherever
// the test runs.
qint64 localSecs(int day, int hour, int minute)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, minute)).toSecsSinceEpoch();
}

class CallGrouping : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Seconds are turned into milliseconds for the clock, which moves to 2 May, 10:00 before
        // the store can see it.
        clock.advance(localSecs(2, 10, 0) * 1000);
        platform::TimerSource::setInstance(&clock);
        CallGroupingSource::setInstance(history);
    }
    void TearDown() override
    {
        platform::TimerSource::setInstance(nullptr);
        CallGroupingSource::setInstance(nullptr);
    }
    platform::ManualTimerSource clock;
    // Shared with the installed source, so a test changes the answers by writing to these fields.
    std::shared_ptr<FakeHistory> history = std::make_shared<FakeHistory>();
};

} // namespace

TEST_F(CallGrouping, GroupRules)
{
    const struct
    {
        const char *name;
        int lastGroup;
        QString lastNumber;
        qint64 groupTick;
        bool newestMissed;
        // Handed to setCurrentCallIfSuc() unchanged, so true there stands for a missed call.
        bool currentMissed;
        QStringList friendNumbers;
        QString number;
        // With 5 as the last group, 5 means the call joins it, 6 that it starts a new one, and 0
        // that an empty number gets no group. Joining needs an equal missed-state and either the
        // same number, ignoring +86 or 0086, or two numbers of one friend. Age does not matter: a
        // group from five days earlier is still joined when the missed-state matches.
        int expected;
    } cases[] = {
        { "first call ever", 0, "", 0, false, false, {}, "13911112222", 1 },
        { "same number, same day", 5, "13911112222", localSecs(2, 8, 0), false, false, {}, "13911112222", 5 },
        { "+86 prefix is the same number", 5, "13911112222", localSecs(2, 8, 0), false, false, {},
            "+8613911112222", 5 },
        { "0086 prefix is the same number", 5, "13911112222", localSecs(2, 8, 0), false, false, {},
            "008613911112222", 5 },
        { "both missed incoming", 5, "13911112222", localSecs(2, 8, 0), true, true, {}, "13911112222", 5 },
        { "group began before midnight", 5, "13911112222", localSecs(1, 23, 59), false, false, {},
            "13911112222", 5 },
        { "called again days later", 5, "13911112222", localSecs(1, 9, 0) - 5 * 86400, false, false, {},
            "13911112222", 5 },
        { "missed again days later", 5, "13911112222", localSecs(1, 9, 0) - 5 * 86400, true, true, {},
            "13911112222", 5 },
        { "days later with another missed-state", 5, "13911112222", localSecs(1, 9, 0) - 5 * 86400, false,
            true, {}, "13911112222", 6 },
        { "missed incoming after a connected call", 5, "13911112222", localSecs(2, 8, 0), false, true, {},
            "13911112222", 6 },
        { "connected after a missed incoming", 5, "13911112222", localSecs(2, 8, 0), true, false, {},
            "13911112222", 6 },
        { "another number", 5, "13911112222", localSecs(2, 8, 0), false, false, {}, "13933334444", 6 },
        { "friend's second number", 5, "13911112222", localSecs(2, 8, 0), false, false,
            { "13911112222", "13933334444", "13955556666" }, "13933334444", 5 },
        { "friend's profile number", 5, "13911112222", localSecs(2, 8, 0), false, false,
            { "13911112222", "", "13955556666" }, "13955556666", 5 },
        { "group with no records left", 5, "13911112222", 0, false, false, {}, "13911112222", 5 },
        { "empty number", 5, "13911112222", localSecs(2, 8, 0), false, false, {}, "", 0 },
    };
    // Every input is rewritten for each row, because the store keeps the values the previous row
    // left behind.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        store()->setDefaultsValue("callRecordGroupID", c.lastGroup);
        store()->setDefaultsValue("callRecordNumber", c.lastNumber);
        store()->setCurrentCallIfSuc(c.currentMissed);
        history->groupTick = c.groupTick;
        history->newestMissed = c.newestMissed;
        history->friendNumbers = c.friendNumbers;

        EXPECT_EQ(store()->getCallRecordGroupID(c.number), c.expected);
        // Only a new group changes the saved values. A friend's second number joins group 5 but
        // leaves 13911112222 saved, and an empty number leaves both values alone.
        const bool started = c.expected != 0 && c.expected != c.lastGroup;
        EXPECT_EQ(store()->defaultsValue("callRecordGroupID").toInt(), started ? c.expected : c.lastGroup);
        EXPECT_EQ(store()->defaultsValue("callRecordNumber").toString(),
            started ? c.number.right(11) : c.lastNumber);
    }
}

// Requests from several threads at once, each for a new number: every one starts its own group, so
// no two may be handed the same id.
TEST_F(CallGrouping, ConcurrentRequestsNeverShareAGroup)
{
    // Set before the threads start and only read afterwards, so the fake needs no lock.
    history->groupTick = localSecs(2, 9, 0);
    // Takes the first id. The total of 321 expected below is this one plus 8 * 40, so the saved
    // group id must be 0 when the test begins.
    store()->getCallRecordGroupID("first");
    constexpr int kThreads = 8;
    constexpr int kPerThread = 40;
    // Sized up front, and each thread appends only to its own inner list, so collecting the ids
    // needs no lock.
    std::vector<std::vector<int>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // The number is built from thread and index, the index padded to four digits: thread
            // 3, index 7 gives 13930007, which no other pair produces.
            for (int i = 0; i < kPerThread; ++i)
                ids[t].push_back(store()->getCallRecordGroupID(
                    QStringLiteral("139%1%2").arg(t).arg(i, 4, 10, QChar('0'))));
        });
    }
    for (auto &thread : threads)
        thread.join();
    // A set drops repeats, so its size reaches 320 only if no id was handed out twice.
    std::set<int> distinct;
    for (const auto &list : ids)
        distinct.insert(list.begin(), list.end());
    EXPECT_EQ(distinct.size(), size_t(kThreads * kPerThread));
    EXPECT_EQ(store()->defaultsValue("callRecordGroupID").toInt(), kThreads * kPerThread + 1);
}

// The built-in source reads the call history of the account's database.
TEST_F(CallGrouping, BuiltInSourceReadsTheCallHistory)
{
    CallGroupingSource::setInstance(nullptr);
    // The account and its database path are in place before the first row is inserted.
    store()->saveName("13800000031", "pw");
    DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    const QString insert
        = QStringLiteral("INSERT INTO CALLREC (PHONE, TICK, SECONDS, CALLTYPE, GROUPID) VALUES (?,?,?,?,?)");
    auto add = [&](qint64 tick, int seconds, int type, int group) {
        BaseDB().inDatabase([&](Database &db) {
            db.executeUpdate(insert, { "1", tick, seconds, type, group });
        });
    };
    CallRecordGroupingSource source;
    // With no rows to read, the source answers 0 and false.
    EXPECT_EQ(source.getLastTick(3), 0);
    EXPECT_FALSE(source.getLastCallSec());
    add(500, 10, CallRecordGroupingSource::kFreeCallType, 3);
    add(400, 10, CallRecordGroupingSource::kFreeCallType, 3);
    // Of the ticks 500 and 400 in group 3, the lower one is returned, so this is the group's
    // earliest call.
    EXPECT_EQ(source.getLastTick(3), 400);
    EXPECT_FALSE(source.getLastCallSec());
    add(900, 0, CallRecordGroupingSource::kFreeCallType, 4);
    // The row with tick 900 is now the newest, and its zero seconds with the free call type count
    // as missed.
    EXPECT_TRUE(source.getLastCallSec());
    // Zero seconds alone is not enough: this newer row has type 1, so the answer turns back to
    // false.
    add(950, 0, 1, 5);
    EXPECT_FALSE(source.getLastCallSec());
}

TEST(PushedIds, KeepsTheNewest99AndIgnoresRepeats)
{
    for (int i = 1; i <= 99; ++i)
        EXPECT_TRUE(store()->saveIDToArray(QString::number(i)));
    // A repeat is refused and does not move the id to the end; 50 stays at index 49.
    EXPECT_FALSE(store()->saveIDToArray("50"));
    EXPECT_EQ(store()->defaultsValue("__saveIDToArray__").toStringList().size(), 99);
    EXPECT_EQ(store()->defaultsValue("__saveIDToArray__").toStringList().value(49), QStringLiteral("50"));

    // The list is full at 99, so adding 100 pushes out the oldest id, 1, which then no longer
    // counts as saved.
    EXPECT_TRUE(store()->saveIDToArray("100"));
    const QStringList ids = store()->defaultsValue("__saveIDToArray__").toStringList();
    EXPECT_EQ(ids.size(), 99);
    EXPECT_EQ(ids.first(), QStringLiteral("2"));
    EXPECT_EQ(ids.last(), QStringLiteral("100"));
    EXPECT_FALSE(store()->isSavedCurrentID("1"));
    EXPECT_TRUE(store()->isSavedCurrentID("100"));
    EXPECT_FALSE(store()->isSavedCurrentID(""));
    EXPECT_FALSE(store()->saveIDToArray(""));
}

// The same pushed message delivered on several threads at once is claimed exactly once.
TEST(PushedIds, ConcurrentDeliveriesClaimEachIdOnce)
{
    constexpr int kThreads = 8;
    // Kept below the limit of 99, since an id pushed out of the list could be claimed a second
    // time.
    constexpr int kIds = 40;
    std::atomic<int> claimed { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kIds; ++i)
                claimed += store()->saveIDToArray(QStringLiteral("msg%1").arg(i)) ? 1 : 0;
        });
    }
    for (auto &thread : threads)
        thread.join();
    // Of 320 attempts, only the first for each of the 40 ids may return true.
    EXPECT_EQ(claimed.load(), kIds);
    EXPECT_EQ(store()->defaultsValue("__saveIDToArray__").toStringList().size(), kIds);
}

TEST(PushedIds, CallScreenValuesIgnoreEmptyIds)
{
    store()->saveReceiveMessageID("m1");
    // An empty or null value leaves the earlier one in place instead of clearing it.
    store()->saveReceiveMessageID("");
    store()->saveRetryVoxLinId("77");
    store()->saveRetryVoxLinId(QString());
    EXPECT_EQ(store()->getReceiveMessageID(), QStringLiteral("m1"));
    EXPECT_EQ(store()->getRetryVoxLinId(), QStringLiteral("77"));
}
