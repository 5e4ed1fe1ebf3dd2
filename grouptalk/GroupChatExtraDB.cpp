/*
 * Saves and deletes a group's tip in GroupChatInfoExtra, the table that
 * GroupChatDB::getAllRedDotGroupIds reads; neither does anything for an empty id.
 */
#include "grouptalk/GroupChatExtraDB.h"

#include "core/Database.h"
#include "friends/SqlText.h"
#include "grouptalk/GroupDBUnit.h"

void GroupChatExtraDB::saveOrUpdateGroupRedDot(const QString &groupId, const QString &content) const
{
    if (groupId.isEmpty())
        return;
    run_group_unit(*this, "group tip", [&](Database &db) {
        // Where the group id is unique, a newer tip takes the older one's place, so no lookup is
        // needed first.
        return db.executeUpdate(
            QStringLiteral("INSERT OR REPLACE INTO GroupChatInfoExtra(vxGroupId,tipContent) VALUES (?,?)"),
            { groupId, sql_text(content) });
    });
}

void GroupChatExtraDB::deleteGroupRedDot(const QString &groupId) const
{
    if (groupId.isEmpty())
        return;
    run_group_unit(*this, "group tip deletion", [&](Database &db) {
        return db.executeUpdate(
            QStringLiteral("DELETE FROM GroupChatInfoExtra WHERE vxGroupId = ?"), { groupId });
    });
}
