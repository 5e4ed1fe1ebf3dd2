/*
 * Keeps the call history in the CALLREC table and answers what the dial screen and the grouping
 * rule ask of it. Queries run in a block given to inDatabase, which fills a local variable
 * captured by reference; its start value stands when the block does not run. Newest means the
 * highest TICK in some queries and the highest ID in others, so they can disagree when calls are
 * stored out of order.
 */
#include "dialer/CallRecDB.h"

#include <QVariant>

#include "friends/FriendList.h"
#include "models/FriendInfo.h"
#include "models/UserBaseInfo.h"
#include "platform/TimerSource.h"

namespace {

// recordFromRow reads by position, so this order, its indexes and the longer SELECT in
// getAllCallRecords have to change together.
const QString kColumns = QStringLiteral("PHONE,IPDIAL,TICK,SECONDS,CALLTYPE,NAME,GROUPID");

// A NULL text column reads as an empty text, never as a null one.
QString text(const QVariant &value)
{
    return value.isNull() ? QString(QLatin1String("")) : value.toString();
}

// An empty prefix or message id goes in as NULL; for the prefix, text() turns it back on reading.
QVariant nullWhenEmpty(const QString &value)
{
    return value.isEmpty() ? QVariant() : QVariant(value);
}

// Reads the columns of kColumns, starting at `first`.
CallRecord recordFromRow(const Database::Row &row, int first = 0)
{
    // MESSAGEID is not among the columns, so a record read back keeps its default message id.
    CallRecord record;
    record.phone = text(row.value(first));
    record.ipDial = text(row.value(first + 1));
    record.tick = row.value(first + 2).toLongLong();
    record.seconds = row.value(first + 3).toInt();
    record.callType = row.value(first + 4).toInt();
    record.name = text(row.value(first + 5));
    record.groupID = row.value(first + 6).toInt();
    return record;
}

} // namespace

qint64 CallRecDB::nowSecs()
{
    return platform::TimerSource::instance()->nowMs() / 1000;
}

// Takes a query's single value as an int, so it also serves the group id and call type lookups,
// not just counts.
int CallRecDB::countOf(const QString &sql, const QVariantList &args) const
{
    int count = 0;
    inDatabase([&](Database &db) { count = db.queryValue(sql, args).toInt(); });
    return count;
}

void CallRecDB::addCallRecord(const CallRecord &record) const
{
    if (record.phone.isEmpty() || record.name.isEmpty() || record.tick == 0)
        return;
    inDatabase([&](Database &db) {
        db.executeUpdate(QStringLiteral("INSERT OR REPLACE INTO CALLREC "
                                        "(PHONE,IPDIAL,TICK,SECONDS,CALLTYPE,NAME,GROUPID,MESSAGEID) "
                                        "VALUES(?,?,?,?,?,?,?,?);"),
            { record.phone, nullWhenEmpty(record.ipDial), qint64(record.tick), record.seconds,
                record.callType, record.name, record.groupID, nullWhenEmpty(record.messageId) });
    });
}

bool CallRecDB::getCallRecordMessageIdExists(const QString &messageId) const
{
    // Records without an id hold NULL, which = never matches in SQL, so an empty id is answered
    // without a query.
    if (messageId.isEmpty())
        return false;
    return countOf(QStringLiteral("SELECT COUNT(*) FROM CALLREC WHERE MESSAGEID = ?;"), { messageId }) > 0;
}

int CallRecDB::getCallRecordByNum(const QString &number) const
{
    return countOf(QStringLiteral("select count(*) as DATA_COUNT from CALLREC where PHONE = ?;"), { number });
}

// Appends to out without clearing it. The age test sits inside the subquery, so the count covers
// recent rows alone: a group with one row 100 days old and two from this week gets a count of 2.
void CallRecDB::getAllCallRecords(std::vector<CallRecord> &out) const
{
    // Each group's newest row is picked by its row id: SQLite's bare columns beside an aggregate would
    // come from whichever row it happened to read last.
    const QString sql = QStringLiteral(
        "SELECT C.PHONE,C.IPDIAL,C.TICK,C.SECONDS,C.CALLTYPE,C.NAME,C.GROUPID,G.GROUPCOUNT FROM CALLREC C "
        "JOIN (SELECT GROUPID, COUNT(*) AS GROUPCOUNT, MAX(ID) AS NEWEST FROM CALLREC WHERE TICK > ? "
        "GROUP BY GROUPID) G ON C.ID = G.NEWEST ORDER BY C.TICK DESC, C.ID DESC LIMIT ?;");
    const qint64 bound = nowSecs() - kHistorySeconds;
    inDatabase([&](Database &db) {
        db.executeQuery(sql, { bound, kMaxHistoryGroups }, [&](const Database::Row &row) {
            CallRecord record = recordFromRow(row);
            record.groupCount = row.value(7).toInt();
            out.push_back(std::move(record));
            return true;
        });
    });
}

// Takes the whole group whatever its age, so it can give more rows than the groupCount from
// getAllCallRecords. It appends to out and leaves groupCount unset.
void CallRecDB::getCallRecords(std::vector<CallRecord> &out, int groupId) const
{
    inDatabase([&](Database &db) {
        db.executeQuery(QStringLiteral("SELECT %1 FROM CALLREC WHERE GROUPID=? ORDER BY TICK DESC, ID DESC;")
                            .arg(kColumns),
            { groupId }, [&](const Database::Row &row) {
                out.push_back(recordFromRow(row));
                return true;
            });
    });
}

QString CallRecDB::getCallRecordByGroupID(int groupId) const
{
    QString phone;
    inDatabase([&](Database &db) {
        db.executeQuery(QStringLiteral("SELECT PHONE FROM CALLREC WHERE GROUPID=? ORDER BY ID DESC LIMIT 1;"),
            { groupId }, [&](const Database::Row &row) {
                phone = text(row.value(0));
                return false;
            });
    });
    return phone;
}

QString CallRecDB::getIpDialFlag(const QString &number) const
{
    // Starts empty but not null, so an unknown number and a stored NULL give the same answer.
    QString prefix(QLatin1String(""));
    inDatabase([&](Database &db) {
        db.executeQuery(QStringLiteral("SELECT IPDIAL FROM CALLREC WHERE PHONE=? ORDER BY ID DESC LIMIT 1;"),
            { number }, [&](const Database::Row &row) {
                prefix = text(row.value(0));
                return false;
            });
    });
    return prefix;
}

bool CallRecDB::getLastCallSec() const
{
    bool missed = false;
    inDatabase([&](Database &db) {
        db.executeQuery(
            QStringLiteral("SELECT CALLTYPE,SECONDS FROM CALLREC ORDER BY TICK DESC, ID DESC LIMIT 1;"), {},
            [&](const Database::Row &row) {
                // Both conditions are tested on the newest row alone, so a later call of another
                // type hides an earlier missed one.
                missed = row.value(0).toInt() == kMissedFreeCallType && row.value(1).toInt() == 0;
                return false;
            });
    });
    return missed;
}

void CallRecDB::deleteCallRecord(int groupId) const
{
    inDatabase([&](Database &db) {
        db.executeUpdate(QStringLiteral("DELETE FROM CALLREC WHERE GROUPID=?;"), { groupId });
    });
}

void CallRecDB::deleteAllCallRecords() const
{
    inDatabase([&](Database &db) { db.executeUpdate(QStringLiteral("DELETE FROM CALLREC;")); });
}

int CallRecDB::getNotUseIpPhoneNumCount() const
{
    return countOf(QStringLiteral("SELECT COUNT(*) AS PHONECOUNT FROM CALLREC"), {});
}

// A row exactly seven days old gives 604800 < 604800 and is left out; a tick ahead of the clock
// gives a negative difference and is counted.
int CallRecDB::getNotUseIpPhoneNumCountIn7Day() const
{
    return countOf(QStringLiteral("SELECT COUNT(*) AS PHONECOUNT FROM CALLREC WHERE ? - TICK < ?"),
        { nowSecs(), kWeekSeconds });
}

int CallRecDB::getCallRecordCountByGrounpID(int groupId) const
{
    return countOf(
        QStringLiteral("SELECT COUNT(*) AS DATA_COUNT FROM CALLREC WHERE GROUPID= ?;"), { groupId });
}

// The highest group id in use, or 0 for an empty table; it need not be the group of the newest
// call.
int CallRecDB::getCallRecordGroupID() const
{
    return countOf(QStringLiteral("SELECT GROUPID FROM CALLREC ORDER BY GROUPID DESC LIMIT 0,1;"), {});
}

int CallRecDB::getLastCallType(int) const
{
    return countOf(QStringLiteral("SELECT CALLTYPE FROM CALLREC ORDER BY TICK DESC, ID DESC LIMIT 1;"), {});
}

// MIN over no rows is NULL, which reads as 0. The tick is kept at 64 bits, where countOf would
// narrow it to an int.
qint64 CallRecDB::getFirstTick(int groupId) const
{
    qint64 tick = 0;
    inDatabase([&](Database &db) {
        tick = db.queryValue(QStringLiteral("SELECT MIN(TICK) FROM CALLREC WHERE GROUPID = ?"), { groupId })
                   .toLongLong();
    });
    return tick;
}

// Answers with the start of the group's earliest call, not of its latest one.
qint64 CallRecGroupingSource::getLastTick(int groupId)
{
    return CallRecDB().getFirstTick(groupId);
}

bool CallRecGroupingSource::getLastCallSec()
{
    return CallRecDB().getLastCallSec();
}

QStringList CallRecGroupingSource::friendNumbersFor(const QString &number)
{
    QStringList numbers;
    if (number.isEmpty())
        return numbers;
    const FriendInfoPtr found = FriendList::sharedInstance()->getFriendByPhoneNum(number);
    if (!found)
        return numbers;
    numbers << found->phoneNumFormat1() << found->phoneNumFormat2();
    if (const auto profile = found->userBaseInfo())
        numbers << profile->phoneNum();
    // QString() compares equal to empty texts as well as null ones, so number forms the friend
    // lacks drop out. Repeated numbers stay in the list.
    numbers.removeAll(QString());
    return numbers;
}
