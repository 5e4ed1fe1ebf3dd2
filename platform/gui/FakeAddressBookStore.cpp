/*
 * Keeps persons and groups in ordered maps behind one mutex. Without authorized access, reads come
 * back empty and changes are refused with -1 or false. A successful change edits the maps in an
 * inner block, so the lock is released before changed() runs the callbacks, which may then call
 * the store again. The mutex is not recursive: changed() takes it itself and must be called
 * without it, while now() expects its caller to hold it.
 */
#include "platform/gui/FakeAddressBookStore.h"

namespace platform {

AddressBookStore::Access FakeAddressBookStore::authorizationStatus() const
{
    QMutexLocker lock(&m_lock);
    return m_access;
}

void FakeAddressBookStore::requestAccess(std::function<void(bool granted)> done)
{
    bool granted = false;
    {
        QMutexLocker lock(&m_lock);
        // Asking settles only an undetermined status, and always as granted; any other status set
        // through setAccess() stands.
        if (m_access == Access::NotDetermined)
            m_access = Access::Authorized;
        granted = m_access == Access::Authorized;
    }
    // Runs before requestAccess returns, but outside the lock, so it may read the book at once.
    if (done)
        done(granted);
}

QList<AddressBookPerson> FakeAddressBookStore::allPeople() const
{
    QMutexLocker lock(&m_lock);
    QList<AddressBookPerson> people;
    if (m_access != Access::Authorized)
        return people;
    for (const auto &[id, person] : m_people)
        people.append(person);
    return people;
}

std::optional<AddressBookPerson> FakeAddressBookStore::personWithId(int recordId) const
{
    QMutexLocker lock(&m_lock);
    const auto it = m_people.find(recordId);
    if (m_access != Access::Authorized || it == m_people.end())
        return std::nullopt;
    return it->second;
}

int FakeAddressBookStore::personCount() const
{
    QMutexLocker lock(&m_lock);
    return m_access == Access::Authorized ? int(m_people.size()) : 0;
}

int FakeAddressBookStore::addPerson(const AddressBookPerson &person)
{
    int id = -1;
    {
        QMutexLocker lock(&m_lock);
        if (m_access != Access::Authorized)
            return -1;
        // The counter never goes back, so the id of a removed person is not handed out again.
        id = m_nextPersonId++;
        AddressBookPerson stored = person;
        // Whatever record id the caller passed in is replaced.
        stored.recordId = id;
        stored.creationDate = stored.modificationDate = now();
        m_people[id] = stored;
    }
    changed();
    return id;
}

bool FakeAddressBookStore::editPerson(const AddressBookPerson &opened, const AddressBookPerson &edited)
{
    {
        QMutexLocker lock(&m_lock);
        // The record is chosen by edited.recordId; the id in opened is not looked at here.
        const auto it = m_people.find(edited.recordId);
        if (m_access != Access::Authorized || it == m_people.end())
            return false;
        it->second = mergeEdit(opened, edited, it->second);
        // Stamped after the merge, so the merged record cannot bring back an older date.
        it->second.modificationDate = now();
    }
    changed();
    return true;
}

bool FakeAddressBookStore::removePerson(int recordId)
{
    {
        QMutexLocker lock(&m_lock);
        // erase() is reached only with access, and a count of 0 means the id is unknown.
        if (m_access != Access::Authorized || m_people.erase(recordId) == 0)
            return false;
        // Group membership is held as bare ids, so the removed one is taken out of every group.
        for (auto &[id, group] : m_groups)
            group.memberIds.removeAll(recordId);
    }
    changed();
    return true;
}

QList<AddressBookGroup> FakeAddressBookStore::allGroups() const
{
    QMutexLocker lock(&m_lock);
    QList<AddressBookGroup> groups;
    if (m_access != Access::Authorized)
        return groups;
    for (const auto &[id, group] : m_groups)
        groups.append(group);
    return groups;
}

int FakeAddressBookStore::addGroup(const QString &name)
{
    int id = -1;
    {
        QMutexLocker lock(&m_lock);
        if (m_access != Access::Authorized)
            return -1;
        id = m_nextGroupId++;
        m_groups[id] = AddressBookGroup { id, name, {} };
    }
    changed();
    return id;
}

bool FakeAddressBookStore::removeGroup(int groupId)
{
    {
        QMutexLocker lock(&m_lock);
        if (m_access != Access::Authorized || m_groups.erase(groupId) == 0)
            return false;
    }
    changed();
    return true;
}

bool FakeAddressBookStore::renameGroup(int groupId, const QString &name)
{
    {
        QMutexLocker lock(&m_lock);
        const auto group = m_groups.find(groupId);
        // An empty name is refused, but a name that another group already has is accepted.
        if (m_access != Access::Authorized || group == m_groups.end() || name.isEmpty())
            return false;
        group->second.name = name;
    }
    changed();
    return true;
}

bool FakeAddressBookStore::addMember(int groupId, int personId)
{
    {
        QMutexLocker lock(&m_lock);
        const auto group = m_groups.find(groupId);
        if (m_access != Access::Authorized || group == m_groups.end() || !m_people.count(personId))
            return false;
        // Adding a member twice keeps one entry, yet still returns true and runs the callbacks.
        if (!group->second.memberIds.contains(personId))
            group->second.memberIds.append(personId);
    }
    changed();
    return true;
}

bool FakeAddressBookStore::removeMember(int groupId, int personId)
{
    {
        QMutexLocker lock(&m_lock);
        const auto group = m_groups.find(groupId);
        // The order matters: the group is dereferenced only after the end() check. A person who is
        // not a member gives false and no callbacks.
        if (m_access != Access::Authorized || group == m_groups.end()
            || group->second.memberIds.removeAll(personId) == 0)
            return false;
    }
    changed();
    return true;
}

QList<int> FakeAddressBookStore::groupIdsOfPerson(int personId) const
{
    QMutexLocker lock(&m_lock);
    QList<int> ids;
    if (m_access != Access::Authorized)
        return ids;
    for (const auto &[id, group] : m_groups) {
        if (group.memberIds.contains(personId))
            ids.append(id);
    }
    return ids;
}

AddressBookStore::CallbackId FakeAddressBookStore::addChangeCallback(ChangeCallback callback)
{
    QMutexLocker lock(&m_lock);
    const CallbackId id = m_nextCallbackId++;
    m_callbacks.insert(id, std::move(callback));
    return id;
}

void FakeAddressBookStore::removeChangeCallback(CallbackId id)
{
    QMutexLocker lock(&m_lock);
    m_callbacks.remove(id);
}

void FakeAddressBookStore::setAccess(Access access)
{
    QMutexLocker lock(&m_lock);
    m_access = access;
}

void FakeAddressBookStore::setNow(const QDateTime &now)
{
    QMutexLocker lock(&m_lock);
    m_now = now;
}

QDateTime FakeAddressBookStore::now() const
{
    // Reads m_now without locking, because addPerson and editPerson call it with the lock held.
    return m_now.isValid() ? m_now : QDateTime::currentDateTime();
}

void FakeAddressBookStore::changed()
{
    QList<ChangeCallback> callbacks;
    {
        QMutexLocker lock(&m_lock);
        // A snapshot, so callbacks may add or remove callbacks meanwhile; one removed during the
        // run is still called this time.
        callbacks = m_callbacks.values();
    }
    for (const ChangeCallback &callback : callbacks) {
        // Calling an empty std::function would throw.
        if (callback)
            callback();
    }
}

} // namespace platform
