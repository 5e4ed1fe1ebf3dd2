#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "contacts/ABRecordDB.h"
#include "models/ContactInfo.h"

// The snapshot of uploaded persons as the contacts layer uses it: rows come back as persons holding only
// their record id, name and numbers.
class ABRecordBL
{
public:
    // Every row, in ascending record id.
    QList<ContactInfoPtr> getAllABRecordsByCreate() const;
    // `numList` is the "||"-joined number list.
    void addABRecord(int rcdId, const QString &name, const QString &numList) const;
    void addABRecordIdArray(
        const QVariantList &rcdIds, const QStringList &names, const QStringList &numberLists) const;
    void deleteABRecord(int rcdId) const;
    void deleteAllABRecords() const;

private:
    ABRecordDB m_db;
};
