#include "friends/StrangerDB.h"

bool StrangerDB::addSrangerInfoWithID(const QString &voxlinId, const QString &callNum) const
{
    if (voxlinId.isEmpty() || callNum.isEmpty())
        return false;
    // A number that changed hands must not keep answering its old owner's id, so the save replaces the
    // number's rows instead of adding one more.
    return inTransaction([&](Database &db) {
        return db.executeUpdate(
                   QStringLiteral("DELETE FROM STRANGERCALLNUMLIST WHERE PHONENUM = ?"), { callNum })
            && db.executeUpdate(
                QStringLiteral(
                    "INSERT OR REPLACE INTO STRANGERCALLNUMLIST (PHONENUM, VOXLINID) VALUES (?, ?)"),
                { callNum, voxlinId });
    });
}

QString StrangerDB::getVoxlinIDByCallNum(const QString &callNum) const
{
    QString id;
    inDatabase([&](Database &db) {
        // Newest first, for tables written before a save replaced the number's rows.
        id = db.queryValue(
                   QStringLiteral(
                       "SELECT VOXLINID FROM STRANGERCALLNUMLIST WHERE PHONENUM = ? ORDER BY ID DESC"),
                   { callNum })
                 .toString();
    });
    return id.isNull() ? QString(QLatin1String("")) : id;
}
