#pragma once

#include <QHash>
#include <QString>

#include "grouptalk/GroupChatTopDB.h"

// The user's pins. A pin is a row with isTop and the pin time; an unpin deletes the row.
class GroupChatTopBL
{
public:
    QHash<QString, GroupTopObjectPtr> getLocalTopList() const { return m_db.getGroupChatTopList(); }
    void updateGroupID(const QString &groupId, bool top) const;
    void addGroupChatTopObject(const GroupObjectPtr &group) const { m_db.addGroupChatTopObject(group); }
    void deleteGroupChatTopObject(const QString &groupId) const { m_db.deleteGroupChatTopObject(groupId); }

private:
    GroupChatTopDB m_db;
};
