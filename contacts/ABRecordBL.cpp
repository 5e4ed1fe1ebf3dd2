/*
 * Turns stored rows into contact objects and hands writes and deletes straight to the database
 * layer. The write and delete methods return nothing, so their callers get no result to check.
 */
#include "contacts/ABRecordBL.h"

QList<ContactInfoPtr> ABRecordBL::getAllABRecordsByCreate() const
{
    QList<ContactInfoPtr> contacts;
    for (const ABRecordRow &row : m_db.getAllABRecordsByCreate()) {
        // Each call makes new contacts, so two listings of the same row give separate objects.
        auto contact = std::make_shared<ContactInfo>();
        contact->update([&](ContactInfo::Fields &f) {
            f.rcdId = row.rcdId;
            f.name = row.name;
            f.numList = row.numList;
        });
        contacts.append(contact);
    }
    return contacts;
}

void ABRecordBL::addABRecord(int rcdId, const QString &name, const QString &numList) const
{
    m_db.addABRecord(rcdId, name, numList);
}

void ABRecordBL::addABRecordIdArray(
    const QVariantList &rcdIds, const QStringList &names, const QStringList &numberLists) const
{
    m_db.addABRecordIdArray(rcdIds, names, numberLists);
}

void ABRecordBL::deleteABRecord(int rcdId) const
{
    m_db.deleteABRecord(rcdId);
}

void ABRecordBL::deleteAllABRecords() const
{
    m_db.deleteAllABRecords();
}
