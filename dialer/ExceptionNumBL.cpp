/*
 * Stores, lists, deletes and counts the numbers kept out of IP dialling. The table methods run
 * their SQL inside inDatabase() and copy results out through captured references, while the two
 * history counts are passed on to CallRecDB.
 */
#include "dialer/ExceptionNumBL.h"

#include <QVariant>

#include "dialer/CallRecDB.h"

void ExceptionNumDB::addConfigNotUsePhoneNum(const ConfigNotUsePhoneNumPtr &item) const
{
    if (!item)
        return;
    // The item is shared, so the caller also sees its null number become an empty one.
    if (item->phoneNum.isNull())
        item->phoneNum = QString(QLatin1String(""));
    inDatabase([&](Database &db) {
        db.executeUpdate(QStringLiteral("INSERT OR REPLACE INTO NOTUSEIPPHONENUM (PHONE,NAME) VALUES(?,?);"),
            { item->phoneNum, item->name.isEmpty() ? QVariant() : QVariant(item->name) });
    });
}

// Appends in ID order without clearing out, so a caller that reuses a vector must empty it first.
void ExceptionNumDB::getAllNotUseIpPhoneNum(std::vector<ConfigNotUsePhoneNumPtr> &out) const
{
    inDatabase([&](Database &db) {
        db.executeQuery(QStringLiteral("SELECT PHONE,NAME FROM NOTUSEIPPHONENUM ORDER BY ID"), {},
            [&](const Database::Row &row) {
                auto item = std::make_shared<ConfigNotUsePhoneNum>();
                item->phoneNum = row.value(0).toString();
                item->name = row.value(1).toString();
                out.push_back(std::move(item));
                return true;
            });
    });
}

// Removes all rows holding this number, so duplicates go together.
void ExceptionNumDB::deleteNotUseIpPhoneNum(const QString &number) const
{
    inDatabase([&](Database &db) {
        db.executeUpdate(QStringLiteral("DELETE FROM NOTUSEIPPHONENUM WHERE PHONE=?;"), { number });
    });
}

// COUNT(PHONE) leaves out rows whose PHONE is NULL.
int ExceptionNumDB::getConfigNotUsePhoneNumCount() const
{
    int count = 0;
    inDatabase([&](Database &db) {
        count = db.queryValue(QStringLiteral("SELECT COUNT(PHONE) AS PHONECOUNT FROM NOTUSEIPPHONENUM;"))
                    .toInt();
    });
    return count;
}

int ExceptionNumDB::getNotUseIpPhoneNumCount() const
{
    return CallRecDB().getNotUseIpPhoneNumCount();
}

int ExceptionNumDB::getNotUseIpPhoneNumCountIn7Day() const
{
    return CallRecDB().getNotUseIpPhoneNumCountIn7Day();
}
