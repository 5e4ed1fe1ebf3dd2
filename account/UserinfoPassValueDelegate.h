#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// How the profile editors and the region picker report a value the service accepted: the own profile
// page writes it into the shared profile and shows it.
class UserinfoPassValueDelegate
{
public:
    virtual ~UserinfoPassValueDelegate() = default;
    virtual void modifyNickname(const QString &nickname) = 0;
    virtual void modifySex(int sex) = 0;
    virtual void modifyBirthday(const QString &birthday) = 0;
    virtual void modifyProvince(const QString &province) = 0;
    virtual void modifyCity(const QString &city) = 0;
    virtual void modifySignature(const QString &signature) = 0;
};

// A delegate held without owning it: an answer that arrives after the page went away reaches nobody.
class UserinfoDelegateRef
{
public:
    UserinfoDelegateRef() = default;
    explicit UserinfoDelegateRef(UserinfoPassValueDelegate *delegate)
        : m_delegate(delegate)
        , m_guard(dynamic_cast<QObject *>(delegate))
        , m_guarded(m_guard != nullptr)
    {
    }
    UserinfoPassValueDelegate *get() const { return m_guarded && !m_guard ? nullptr : m_delegate; }
    UserinfoPassValueDelegate *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    UserinfoPassValueDelegate *m_delegate = nullptr;
    QPointer<QObject> m_guard;
    bool m_guarded = false;
};
