// The call history store: the only code that runs SQL on the CALLREC table.
#pragma once

#include <QString>

#include <vector>

#include "core/BaseDB.h"
#include "core/CallGroupingSource.h"
#include "models/CallRecord.h"

// Every operation runs one block on the per-user database queue and waits for it. Without a usable
// database an operation does nothing and answers 0, false or an empty text.
class CallRecDB : public BaseDB
{
public:
    static constexpr int kMaxHistoryGroups = 100;
    static constexpr qint64 kHistorySeconds = 90LL * 24 * 60 * 60;
    static constexpr qint64 kWeekSeconds = 7LL * 24 * 60 * 60;
    static constexpr int kMissedFreeCallType = 6204;

    // Drops a record without a number, a name or a start time.
    void addCallRecord(const CallRecord &record) const;
    bool getCallRecordMessageIdExists(const QString &messageId) const;
    int getCallRecordByNum(const QString &number) const;
    // One line per group with a row in the last 90 days, newest first, at most 100: the group's newest
    // row with the number of its recent rows.
    void getAllCallRecords(std::vector<CallRecord> &out) const;
    // The rows of one group, newest first.
    void getCallRecords(std::vector<CallRecord> &out, int groupId) const;
    // The number of the group's newest row; a null text when the group has none.
    QString getCallRecordByGroupID(int groupId) const;
    // The prefix of the newest row of exactly this number; "" when none.
    QString getIpDialFlag(const QString &number) const;
    // Whether the newest row of the table is a missed free call.
    bool getLastCallSec() const;
    void deleteCallRecord(int groupId) const;
    void deleteAllCallRecords() const;
    int getNotUseIpPhoneNumCount() const;
    int getNotUseIpPhoneNumCountIn7Day() const;
    int getCallRecordCountByGrounpID(int groupId) const;
    int getCallRecordGroupID() const;
    // The type of the table's newest row; the group id does not narrow it.
    int getLastCallType(int groupId) const;
    // Unix seconds of the group's earliest row; 0 when it has none.
    qint64 getFirstTick(int groupId) const;

    static qint64 nowSecs();

private:
    int countOf(const QString &sql, const QVariantList &args) const;
};

// The grouping rule's view of the history (this store) and of the friend roster.
class CallRecGroupingSource : public CallGroupingSource
{
public:
    qint64 getLastTick(int groupId) override;
    bool getLastCallSec() override;
    QStringList friendNumbersFor(const QString &number) override;
};
