#pragma once

#include <QHash>
#include <QString>

#include "core/BaseDB.h"
#include "grouptalk/GroupObject.h"
#include "grouptalk/GroupTopObject.h"

// Pins (GroupChatListTop): a pinned group is a row with isTop and its pin time.
class GroupChatTopDB : public BaseDB
{
public:
    QHash<QString, GroupTopObjectPtr> getGroupChatTopList() const;
    // Sets the flag and the pin time (now).
    void updateGroupID(const QString &groupId, bool top) const;
    bool groupIsExistByGroupID(const QString &groupId) const;
    // A row with the empty pin time and isTop NO; only the group's id is read.
    void addGroupChatTopObject(const GroupObjectPtr &group) const;
    void deleteGroupChatTopObject(const QString &groupId) const;
};
