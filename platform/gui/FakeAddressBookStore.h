#pragma once

#include <QMap>
#include <QMutex>

#include <map>

#include "platform/gui/AddressBookStore.h"

namespace platform {

// An address book held in memory, for tests and for machines without a book folder. Persons are listed in
// record-id order; ids are handed out as the highest so far plus 1. Every change runs the change
// callbacks on the calling thread, after the book's lock is released.
class FakeAddressBookStore : public AddressBookStore
{
public:
    Access authorizationStatus() const override;
    void requestAccess(std::function<void(bool granted)> done) override;

    QList<AddressBookPerson> allPeople() const override;
    std::optional<AddressBookPerson> personWithId(int recordId) const override;
    int personCount() const override;
    int addPerson(const AddressBookPerson &person) override;
    bool editPerson(const AddressBookPerson &opened, const AddressBookPerson &edited) override;
    bool removePerson(int recordId) override;

    QList<AddressBookGroup> allGroups() const override;
    int addGroup(const QString &name) override;
    bool removeGroup(int groupId) override;
    bool renameGroup(int groupId, const QString &name) override;
    bool addMember(int groupId, int personId) override;
    bool removeMember(int groupId, int personId) override;
    QList<int> groupIdsOfPerson(int personId) const override;

    CallbackId addChangeCallback(ChangeCallback callback) override;
    void removeChangeCallback(CallbackId id) override;

    // The answer the next access request gives, and the status before it is asked.
    void setAccess(Access access);
    // Creation and modification dates the next additions and updates get (null: the current time).
    void setNow(const QDateTime &now);

private:
    void changed();
    QDateTime now() const;

    mutable QMutex m_lock;
    Access m_access = Access::Authorized;
    QDateTime m_now;
    std::map<int, AddressBookPerson> m_people;
    std::map<int, AddressBookGroup> m_groups;
    int m_nextPersonId = 1;
    int m_nextGroupId = 1;
    QMap<CallbackId, ChangeCallback> m_callbacks;
    CallbackId m_nextCallbackId = 1;
};

} // namespace platform
