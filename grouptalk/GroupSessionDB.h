#pragma once

#include <QString>
#include <QStringList>

#include "core/BaseDB.h"

// Users last seen in a group's running call (GroupSessionInfo).
class GroupSessionDB : public BaseDB
{
public:
    // Empty user ids are skipped; one unit for the list.
    void addSessionCallingMembersInDB(const QString &groupId, const QStringList &members) const;
    QStringList getSessionCallingMembersInDB(const QString &groupId) const;
    void deleteSessionCallingByGroupIDInDB(const QString &groupId) const;
    bool sessionCallingExistGroupByGroupIDInDB(const QString &groupId) const;
};
