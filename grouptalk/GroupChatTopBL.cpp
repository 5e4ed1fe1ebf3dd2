/*
 * Creates the group's row when it is absent, because the update alone would change nothing.
 */
#include "grouptalk/GroupChatTopBL.h"

void GroupChatTopBL::updateGroupID(const QString &groupId, bool top) const
{
    if (!m_db.groupIsExistByGroupID(groupId)) {
        auto group = std::make_shared<GroupObject>();
        group->setGroupId(groupId);
        m_db.addGroupChatTopObject(group);
    }
    m_db.updateGroupID(groupId, top);
}
