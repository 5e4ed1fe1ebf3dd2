/*
 * Records prompted numbers in CALLALERT and tests whether a number is among them.
 */
#include "dialer/CallAlertBL.h"

#include <QVariant>

void CallAlertDB::addCallAlert(const QString &number) const
{
    // Only a null number is refused; an empty but non-null one is written.
    if (number.isNull())
        return;
    inDatabase([&](Database &db) {
        db.executeUpdate(
            QStringLiteral("INSERT OR REPLACE INTO CALLALERT (PHONE,TEXTMARK1,INTEGERMARK1) VALUES(?,?,?);"),
            { number, QString(QLatin1String("")), QVariant() });
    });
}

bool CallAlertDB::getCallAlertExistsByNum(const QString &number) const
{
    // Stays 0 when the query yields no value, which reads as "not prompted yet".
    int count = 0;
    inDatabase([&](Database &db) {
        count = db.queryValue(QStringLiteral("SELECT COUNT(*) AS DATA_COUNT FROM CALLALERT WHERE PHONE = ?;"),
                      { number })
                    .toInt();
    });
    return count > 0;
}
