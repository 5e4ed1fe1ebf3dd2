#pragma once

#include <QMutex>

#include <utility>

// The shared people records are read and changed from the GUI thread, the roster's queues and the
// address-book loader at once. Each record keeps its fields in one struct behind a lock of its own: a
// getter copies a field out, a setter replaces it, and update() changes several fields in one step.
// The lock is not recursive: an update() body must not call the record's own getters or setters.
template<typename Fields>
class LockedRecord
{
public:
    LockedRecord() = default;
    LockedRecord(const LockedRecord &) = delete;
    LockedRecord &operator=(const LockedRecord &) = delete;

    // A consistent copy of every field.
    Fields snapshot() const
    {
        QMutexLocker lock(&m_lock);
        return m_fields;
    }

    template<typename Change>
    void update(Change &&change)
    {
        QMutexLocker lock(&m_lock);
        std::forward<Change>(change)(m_fields);
    }

protected:
    template<typename T>
    T get(T Fields::*member) const
    {
        QMutexLocker lock(&m_lock);
        return m_fields.*member;
    }

    template<typename T, typename V>
    void set(T Fields::*member, V &&value)
    {
        QMutexLocker lock(&m_lock);
        m_fields.*member = std::forward<V>(value);
    }

private:
    mutable QMutex m_lock;
    Fields m_fields;
};
