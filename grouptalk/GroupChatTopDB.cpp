/*
 * Reads and writes the pin table, one statement per call. Adding a row and setting its flag are
 * separate steps: a new row starts unpinned with an empty time, and updateGroupID then fills in
 * both. Its caller must make sure the row exists.
 */
#include "grouptalk/GroupChatTopDB.h"

#include "core/CommonHelpers.h"
#include "core/Database.h"
#include "friends/SqlText.h"
#include "grouptalk/GroupDBUnit.h"

QHash<QString, GroupTopObjectPtr> GroupChatTopDB::getGroupChatTopList() const
{
    QHash<QString, GroupTopObjectPtr> pins;
    inDatabase([&](Database &db) {
        db.executeQuery(QStringLiteral("SELECT * FROM GroupChatListTop"), {}, [&](const Database::Row &row) {
            // Columns are read by position, so the table's order must stay id, time, flag.
            const QString id = row.value(0).toString();
            // A row with a null id has no usable key and is left out of the result.
            if (id.isNull())
                return true;
            auto pin = std::make_shared<GroupTopObject>();
            pin->groupID = id;
            pin->operateTime = row.value(1).toString();
            pin->isTop = row.value(2).toLongLong() != 0;
            pins.insert(id, pin);
            return true;
        });
    });
    return pins;
}

void GroupChatTopDB::updateGroupID(const QString &groupId, bool top) const
{
    if (groupId.isEmpty())
        return;
    inDatabase([&](Database &db) {
        // With no row for the group this changes nothing and reports nothing. The time is written
        // for either value of the flag.
        db.executeUpdate(
            QStringLiteral(
                "UPDATE GroupChatListTop SET vxIsTop = ?, vxGroupOperateTime = ? WHERE vxGroupId = ?"),
            { top, now_datetime_string(), groupId });
    });
}

bool GroupChatTopDB::groupIsExistByGroupID(const QString &groupId) const
{
    if (groupId.isEmpty())
        return false;
    bool found = false;
    inDatabase([&](Database &db) {
        // Only the presence of a value matters here; a row whose flag is off counts as existing
        // too.
        found = db.queryValue(QStringLiteral("SELECT vxGroupId FROM GroupChatListTop WHERE vxGroupId = ?"),
                      { groupId })
                    .isValid();
    });
    return found;
}

void GroupChatTopDB::addGroupChatTopObject(const GroupObjectPtr &group) const
{
    if (!group)
        return;
    const QString groupId = group->groupId();
    run_group_unit(*this, "pin", [&](Database &db) {
        // This writes the starting values, not the group's present pin state, so updateGroupID has
        // to come after it.
        return db.executeUpdate(QStringLiteral("INSERT OR REPLACE INTO GroupChatListTop(vxGroupId, "
                                               "vxGroupOperateTime, vxIsTop) values (?,?,?)"),
            { sql_text(groupId), QLatin1String(""), false });
    });
}

// Deleting a group that has no row changes nothing.
void GroupChatTopDB::deleteGroupChatTopObject(const QString &groupId) const
{
    inDatabase([&](Database &db) {
        db.executeUpdate(
            QStringLiteral("DELETE FROM  GroupChatListTop WHERE vxGroupId= ?"), { sql_text(groupId) });
    });
}
