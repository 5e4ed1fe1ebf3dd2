// The usage counters on an injected clock, and their upload to the local service, which answers with the
// rank data computed from what it received.
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

#include "PeopleFixture.h"
#include "core/GrowUpScramble.h"
#include "core/UserInfoManager.h"
#include "friends/RankInfoManager.h"
#include "platform/PropertyList.h"
#include "platform/TimerSource.h"
#include "support/TestUtil.h"

namespace {

// Drives RankInfoManager's counters on a hand-moved clock and checks what reaches the counter file
// and the service. The file is a property list that maps a day to event numbers and their values;
// file(), total() and values() read it back for comparison. Events add to or set today's values,
// and an upload sends the file and takes off what was sent. The dates of the last counted events
// and of the last upload are kept in UserInfoManager, so tests move the clock or clear those dates
// to get past an interval.
QMap<QString, qint64> values(const QVariantMap &day)
{
    QMap<QString, qint64> out;
    // Values are reduced to qint64 so that two days compare by number, whatever numeric type each
    // QVariant holds.
    for (auto it = day.constBegin(); it != day.constEnd(); ++it)
        out.insert(it.key(), it.value().toLongLong());
    return out;
}

class RankCounters : public PeopleFixture
{
protected:
    void SetUp() override
    {
        PeopleFixture::SetUp();
        // The real date, so the service's week (its own today) holds the days counted here.
        clock.advance(QDateTime::currentMSecsSinceEpoch());
        // The clock already stands at the real time when it becomes the source, so nothing reads a
        // time near zero from it.
        platform::TimerSource::setInstance(&clock);
    }
    void TearDown() override
    {
        // The clock is a member of the fixture, so it must stop being the shared source before the
        // fixture is destroyed.
        platform::TimerSource::setInstance(nullptr);
        PeopleFixture::TearDown();
    }

    static RankInfoManager *counters() { return RankInfoManager::sharedInstance(); }
    static QVariantMap file()
    {
        // A file that cannot be read counts as an empty map, which lets total() return 0 for it.
        return platform::PropertyList::read(RankInfoManager::counterFilePath()).value_or(QVariantMap());
    }
    // The event's values added over every day of the file.
    static qint64 total(int event)
    {
        // Summing over the days matters when the clock crosses midnight: two starts 86,400 s apart
        // lie on two days, one each, and still total 2.
        qint64 sum = 0;
        const QVariantMap days = file();
        for (const QVariant &day : days)
            sum += day.toMap().value(QString::number(event)).toLongLong();
        return sum;
    }
    // The clock runs in milliseconds and dayText takes seconds.
    QString today() const { return RankInfoManager::dayText(clock.nowMs() / 1000); }
    void advanceSecs(qint64 secs) { clock.advance(secs * 1000); }

    platform::ManualTimerSource clock;
};

TEST_F(RankCounters, ThrottledEventsCountOncePerInterval)
{
    struct Case
    {
        const char *label;
        int event;
        void (RankInfoManager::*add)(int);
        qint64 gap;
        qint64 counted;
    };
    // Each pair of rows sits on both sides of a limit: one second short of the interval the second
    // event is dropped, and at exactly the interval it is counted.
    const Case cases[] = {
        { "calls 299 s apart", RankInfoManager::kEventDial, &RankInfoManager::addEventDial, 299, 1 },
        { "calls 300 s apart", RankInfoManager::kEventDial, &RankInfoManager::addEventDial, 300, 2 },
        { "starts 86,399 s apart", RankInfoManager::kEventLogin, &RankInfoManager::addEventLogin, 86399, 1 },
        { "starts 86,400 s apart", RankInfoManager::kEventLogin, &RankInfoManager::addEventLogin, 86400, 2 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        auto *settings = UserInfoManager::sharedInstance();
        // The remembered dates and the file carry over between rows. Without clearing them, the
        // first event of the 300 s row would come only 299 s after a counted call and be dropped.
        settings->setRankDialDate(QString(QLatin1String("")));
        settings->setRankLoginDate(QString(QLatin1String("")));
        platform::PropertyList::write(RankInfoManager::counterFilePath(), {});
        (counters()->*c.add)(c.event);
        advanceSecs(c.gap);
        (counters()->*c.add)(c.event);
        EXPECT_EQ(total(c.event), c.counted);
    }
}

TEST_F(RankCounters, ContactsAreCountedOncePerInstallation)
{
    counters()->addEventLoadContacts(RankInfoManager::kEventLoadContacts);
    counters()->addEventLoadContacts(RankInfoManager::kEventLoadContacts);
    // Another account on the same device: the counters belong to the device.
    UserInfoManager::sharedInstance()->saveName(QStringLiteral("13800000002"), QStringLiteral("demo1234"));
    // Two days is longer than the other events' intervals, so a total of 1 shows a lasting mark
    // and not a longer wait.
    advanceSecs(2 * 86400);
    counters()->addEventLoadContacts(RankInfoManager::kEventLoadContacts);
    EXPECT_EQ(total(RankInfoManager::kEventLoadContacts), 1);
}

TEST_F(RankCounters, CountsAndIdsLandOnTodayEvenWhenTheFileLacksTheDay)
{
    const QString yesterday = RankInfoManager::dayText(clock.nowMs() / 1000 - 86400);
    // The file starts with yesterday alone, so the first event below has to create today's entry,
    // and yesterday's 4 must stay as it is.
    ASSERT_TRUE(platform::PropertyList::write(
        RankInfoManager::counterFilePath(), { { yesterday, QVariantMap { { QStringLiteral("3"), 4 } } } }));
    counters()->addEventNormal(RankInfoManager::kEventContactSaved);
    counters()->addEventThemeID(RankInfoManager::kEventThemeDownload, 41);
    counters()->addEventNormal(RankInfoManager::kEventThemeDownload);
    // addEventThemeID stores the id as the value, while addEventNormal adds 1 to what is there.
    // Event 7 therefore goes 41, then 42, and event 10 goes 7, then 9, not 16.
    counters()->addEventThemeID(RankInfoManager::kEventThemeApplied, 7);
    counters()->addEventThemeID(RankInfoManager::kEventThemeApplied, 9);

    const QVariantMap days = file();
    EXPECT_EQ(values(days.value(yesterday).toMap()), (QMap<QString, qint64> { { QStringLiteral("3"), 4 } }));
    const QVariantMap day = days.value(today()).toMap();
    EXPECT_EQ(day.value(QStringLiteral("3")).toInt(), 1);
    EXPECT_EQ(day.value(QStringLiteral("7")).toInt(), 42);
    EXPECT_EQ(day.value(QStringLiteral("10")).toInt(), 9);
}

TEST_F(RankCounters, UploadAtMostHourlyAndOnlyWithSomethingToSend)
{
    signInToService();
    counters()->addEventDial(RankInfoManager::kEventDial);
    advanceSecs(300);
    counters()->addEventDial(RankInfoManager::kEventDial);
    counters()->addEventLogin(RankInfoManager::kEventLogin);

    QString reply;
    // The upload returns 1 when the service accepted it and 0 when nothing was sent or it was
    // refused.
    ASSERT_EQ(RankInfoManager::uploadMyRankInfo(&reply), 1) << reply.toStdString();
    // Everything sent was taken off the file.
    EXPECT_TRUE(file().isEmpty());

    // With something to send: not before 3,600 s after the last accepted upload.
    server.clearReceived();
    counters()->addEventNormal(RankInfoManager::kEventFavouriteAdded);
    // 3,599 s after the accepted upload is one second short, so no request goes out; the single
    // second added below reaches 3,600 and the same counter is sent.
    advanceSecs(3599);
    EXPECT_EQ(RankInfoManager::uploadMyRankInfo(&reply), 0);
    EXPECT_TRUE(server.received().isEmpty());
    advanceSecs(1);
    EXPECT_EQ(RankInfoManager::uploadMyRankInfo(&reply), 1) << reply.toStdString();
    EXPECT_EQ(server.received().size(), 1);

    // Nothing counted since: the empty file is not sent, however long ago the last upload was.
    advanceSecs(2 * 3600);
    EXPECT_EQ(RankInfoManager::uploadMyRankInfo(&reply), 0);
    EXPECT_EQ(server.received().size(), 1);
}

TEST_F(RankCounters, UploadIsScrambledAndAnsweredWithRankData)
{
    signInToService();
    // The 300 s step is the shortest gap at which each call is counted; with a smaller one fewer
    // than three calls would reach the file.
    for (int i = 0; i < 3; ++i) {
        counters()->addEventDial(RankInfoManager::kEventDial);
        advanceSecs(300);
    }
    counters()->addEventLogin(RankInfoManager::kEventLogin);
    // Copied before the upload, because an accepted upload takes these values off the file.
    const QVariantMap before = file();

    QString reply;
    ASSERT_EQ(RankInfoManager::uploadMyRankInfo(&reply), 1) << reply.toStdString();
    ASSERT_EQ(server.received().constLast().path, QStringLiteral("/growup/index.php"));
    const QString v = server.received().constLast().params.value(QStringLiteral("v"));
    const QByteArray json = growup_decode(v).value_or(QByteArray());
    // The bytes can be compared directly because both sides are compact JSON and QJsonObject keeps
    // its keys sorted.
    EXPECT_EQ(json, QJsonDocument(QJsonObject::fromVariantMap(before)).toJson(QJsonDocument::Compact));
    // The Base64 text is made of the scrambled bytes, not of the JSON text.
    EXPECT_NE(QByteArray::fromBase64(v.toLatin1()), json);
    // Scrambling is its own inverse: applied twice it gives the input back.
    EXPECT_EQ(growup_scramble(growup_scramble(json)), json);

    // 3 calls (2 points each) and one start (5 points): 11 points, level 1 (5 to 19).
    const auto rank = RankInfoManager::rankInfoFromReply(reply);
    ASSERT_TRUE(rank.has_value()) << reply.toStdString();
    EXPECT_EQ(rank->value(QStringLiteral("errno")).toInt(), 0);
    EXPECT_EQ(rank->value(QStringLiteral("currentgrowth")).toInt(), 11);
    // All the points were earned just now, so the week's growth equals the whole growth.
    EXPECT_EQ(rank->value(QStringLiteral("weekgrowth")).toInt(), 11);
    EXPECT_EQ(rank->value(QStringLiteral("rank")).toInt(), 1);
    // Level 2 starts at 20 points, and 20 - 11 leaves 9 to go.
    EXPECT_EQ(rank->value(QStringLiteral("differgrowth")).toInt(), 9);
    EXPECT_EQ(rank->value(QStringLiteral("rankname")).toString(), QStringLiteral("新兵"));
    EXPECT_FALSE(rank->value(QStringLiteral("rankmsg")).toString().isEmpty());
    EXPECT_FALSE(rank->value(QStringLiteral("tips")).toString().isEmpty());
    // Two other demo users without growth: this one leads all of them.
    EXPECT_DOUBLE_EQ(rank->value(QStringLiteral("growtop")).toDouble(), 1.0);

    // A reply without a rank name is not kept.
    EXPECT_FALSE(
        RankInfoManager::rankInfoFromReply(QStringLiteral(R"({"errno":0,"content":"","rankmsg":"x"})")));
}

TEST_F(RankCounters, RejectedUploadKeepsEveryCounter)
{
    signInToService();
    counters()->addEventNormal(RankInfoManager::kEventContactDeleted);
    const QVariantMap before = file();
    // The error is tied to the upload's path and stays in place until clear() below.
    server.faults().add({ FaultInjector::Kind::ServerError, {}, QStringLiteral("/growup/index.php"), -1 });
    QString reply;
    EXPECT_EQ(RankInfoManager::uploadMyRankInfo(&reply), 0);
    EXPECT_EQ(file(), before);
    // No upload date is stored after a failure, so the hourly limit does not hold back the retry
    // that follows at once.
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getRankInfoDate().isEmpty());
    server.faults().clear();
    EXPECT_EQ(RankInfoManager::uploadMyRankInfo(&reply), 1);
}

TEST_F(RankCounters, EventsCountedDuringAnUploadSurviveIt)
{
    signInToService();
    counters()->addEventNormal(RankInfoManager::kEventContactSaved);
    counters()->addEventNormal(RankInfoManager::kEventContactSaved);
    counters()->addEventThemeID(RankInfoManager::kEventThemeApplied, 5);
    // The service holds its answer back until the events have been counted.
    server.faults().add({ FaultInjector::Kind::Slow, {}, QStringLiteral("/growup/index.php"), 1, 60000 });

    // -1 stands for "not returned yet", since the upload itself returns 0 or 1.
    std::atomic<int> result { -1 };
    QThread *upload = QThread::create([&] { result = RankInfoManager::uploadMyRankInfo(nullptr); });
    upload->start();
    // Once the request has arrived, its contents are fixed, so the events counted after this wait
    // cannot be part of it.
    ASSERT_TRUE(testutil::waitUntil([&] {
        const auto received = server.received();
        return !received.isEmpty() && received.constLast().path == QLatin1String("/growup/index.php");
    }));
    counters()->addEventNormal(RankInfoManager::kEventContactSaved);
    counters()->addEventThemeID(RankInfoManager::kEventThemeApplied, 6);
    counters()->addEventNormal(RankInfoManager::kEventFavouriteRemoved);
    // Without this check the events might have been counted after the upload had finished, and the
    // test would prove nothing about the overlap.
    EXPECT_EQ(result, -1) << "the upload ended before its reply was released";
    server.releaseSlowReplies();
    // The thread must have ended before it is deleted and before its result is read.
    upload->wait();
    delete upload;
    ASSERT_EQ(result, 1);

    // Event 3 stood at 3 and 2 were sent, so 1 stays. Event 10 holds an id, not a count: 5 was
    // sent and 6 set meanwhile, so 6 stays whole and is not reduced to 1. Event 6 was not in the
    // upload at all.
    EXPECT_EQ(values(file().value(today()).toMap()),
        (QMap<QString, qint64> {
            { QStringLiteral("3"), 1 }, { QStringLiteral("10"), 6 }, { QStringLiteral("6"), 1 } }));
}

} // namespace
