#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "core/BaseDB.h"

// One row of the address-book snapshot as it was last uploaded for friend matching. The contacts
// layer turns it into a ContactInfo with these three fields set.
struct ABRecordRow
{
    int rcdId = 0;
    QString name;
    // The stored number list split at "||"; an empty stored list gives one empty text.
    QStringList numList;

    bool operator==(const ABRecordRow &) const = default;
};

// The only class that runs SQL on ABRECORD. Every call runs as one unit on the database queue and
// returns once it has run; a database that cannot be opened leaves the table untouched (and lists as
// empty).
class ABRecordDB : public BaseDB
{
public:
    // Every row, in ascending record id: the snapshot comparison walks it side by side with the
    // address book, so the order matters.
    QList<ABRecordRow> getAllABRecordsByCreate() const;
    void deleteABRecord(int rcdId) const;
    void deleteAllABRecords() const;
    // Replaces the row of that record id whole; a null name or list is stored as "".
    void addABRecord(int rcdId, const QString &name, const QString &numList) const;
    // One transaction for all rows, in index order, so a later duplicate id wins. A row that fails
    // (an id that is not an integer, a constraint or disk error) is logged and the whole write is
    // rolled back: a listing never sees part of it. Names or lists missing at an index are "".
    void addABRecordIdArray(
        const QVariantList &rcdIds, const QStringList &names, const QStringList &numberLists) const;

    // The separator of the stored number list.
    static QString numListSeparator() { return QStringLiteral("||"); }
};
