#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include "ui/FollowedDelegate.h"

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
using UserinfoDelegateRef = FollowedDelegate<UserinfoPassValueDelegate>;
