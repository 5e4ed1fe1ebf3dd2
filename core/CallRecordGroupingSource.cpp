/*
 * Answers the two history questions with one query each on CALLREC, keeping the preset 0 or false
 * when the block does not run.
 */
#include "core/CallRecordGroupingSource.h"

#include "core/BaseDB.h"

qint64 CallRecordGroupingSource::getLastTick(int groupId)
{
    qint64 tick = 0;
    BaseDB().inDatabase([&](Database &db) {
        // MIN over no rows is NULL, which toLongLong turns into 0 for an empty group.
        tick = db.queryValue(QStringLiteral("SELECT MIN(TICK) FROM CALLREC WHERE GROUPID = ?"), { groupId })
                   .toLongLong();
    });
    return tick;
}

bool CallRecordGroupingSource::getLastCallSec()
{
    bool missedFree = false;
    BaseDB().inDatabase([&](Database &db) {
        // ID settles which record is newest when ticks are equal.
        db.executeQuery(
            QStringLiteral("SELECT CALLTYPE, SECONDS FROM CALLREC ORDER BY TICK DESC, ID DESC LIMIT 1"), {},
            [&](const Database::Row &row) {
                missedFree = row.value(0).toInt() == kFreeCallType && row.value(1).toInt() == 0;
                return false;
            });
    });
    return missedFree;
}

QStringList CallRecordGroupingSource::friendNumbersFor(const QString &)
{
    return QStringList();
}
