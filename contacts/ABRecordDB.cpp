/*
 * Reads and writes the ABRECORD table through fixed statements with bound arguments. Single reads,
 * writes and deletes run through inDatabase, while the bulk write runs through inTransaction and
 * reports success or failure by its return value. SQL failures go to the log with the database's
 * last error and are not passed to the caller.
 */
#include "contacts/ABRecordDB.h"

#include "core/MyLog.h"

namespace {

const QString kSelectAll = QStringLiteral("SELECT RCDID, NAME, NUMLIST FROM ABRECORD ORDER BY RCDID");
const QString kDeleteOne = QStringLiteral("DELETE FROM ABRECORD WHERE RCDID= ?;");
const QString kDeleteAll = QStringLiteral("DELETE FROM ABRECORD;");
// REPLACE removes a row that conflicts on a unique key before inserting, so a column not listed
// here falls back to its default instead of keeping its old value.
const QString kReplace
    = QStringLiteral("INSERT OR REPLACE INTO ABRECORD (RCDID,NAME,NUMLIST) VALUES(?,?,?);");

QString orEmpty(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

void logFailure(const QString &what, const Database &db)
{
    MyLog::sharedInstance()->printLogMsg(
        QStringLiteral("ABRECORD %1 failed: %2").arg(what, db.lastErrorMessage()));
}

} // namespace

QList<ABRecordRow> ABRecordDB::getAllABRecordsByCreate() const
{
    QList<ABRecordRow> result;
    inDatabase([&](Database &db) {
        // Columns by position: RCDID, NAME, NUMLIST, then the two reserved ones.
        const bool ok = db.executeQuery(kSelectAll, {}, [&](const Database::Row &row) {
            ABRecordRow record;
            record.rcdId = row.value(0).toInt();
            record.name = orEmpty(row.value(1).toString());
            // Splitting empty text gives a list with one empty string, not an empty list.
            record.numList = orEmpty(row.value(2).toString()).split(numListSeparator());
            result.append(record);
            return true;
        });
        // Rows appended before a failure stay in the result, so a short or empty list does not
        // prove the table holds no more.
        if (!ok)
            logFailure(QStringLiteral("listing"), db);
    });
    return result;
}

void ABRecordDB::deleteABRecord(int rcdId) const
{
    inDatabase([&](Database &db) {
        if (!db.executeUpdate(kDeleteOne, { rcdId }))
            logFailure(QStringLiteral("delete of %1").arg(rcdId), db);
    });
}

void ABRecordDB::deleteAllABRecords() const
{
    inDatabase([&](Database &db) {
        if (!db.executeUpdate(kDeleteAll))
            logFailure(QStringLiteral("delete of all rows"), db);
    });
}

void ABRecordDB::addABRecord(int rcdId, const QString &name, const QString &numList) const
{
    const QVariantList args { rcdId, orEmpty(name), orEmpty(numList) };
    inDatabase([&](Database &db) {
        if (!db.executeUpdate(kReplace, args))
            logFailure(QStringLiteral("write of %1").arg(rcdId), db);
    });
}

void ABRecordDB::addABRecordIdArray(
    const QVariantList &rcdIds, const QStringList &names, const QStringList &numberLists) const
{
    inTransaction([&](Database &db) {
        for (qsizetype i = 0; i < rcdIds.size(); ++i) {
            // A null or non-numeric id would otherwise become a fresh automatic key or a type error.
            bool isInteger = false;
            const qlonglong rcdId = rcdIds.at(i).toLongLong(&isInteger);
            if (!isInteger) {
                MyLog::sharedInstance()->printLogMsg(
                    QStringLiteral("ABRECORD bulk write rolled back: row %1 has no integer record id")
                        .arg(i));
                // Returning false gives up the whole batch: with ids 7 and null, row 0 is written,
                // row 1 stops here, and 7 is rolled back too.
                return false;
            }
            // The id list sets the row count. value(i) gives a null string past the end of a
            // shorter list, which is then stored as empty text.
            const QVariantList args { rcdId, orEmpty(names.value(i)), orEmpty(numberLists.value(i)) };
            if (!db.executeUpdate(kReplace, args)) {
                logFailure(QStringLiteral("bulk write (rolled back) at row %1").arg(i), db);
                return false;
            }
        }
        return true;
    });
}
