/*
 * Keeps the GroupSessionInfo rows, one group id and user id each, that record who is in a group's
 * call. Writes run in run_group_unit and reads in inDatabase, and an empty group id ends each
 * method before it reaches the database. Adding members never removes earlier ones, so a caller
 * that wants to replace the list must delete the group's rows first.
 */
#include "grouptalk/GroupSessionDB.h"

#include "core/Database.h"
#include "grouptalk/GroupDBUnit.h"

void GroupSessionDB::addSessionCallingMembersInDB(const QString &groupId, const QStringList &members) const
{
    if (groupId.isEmpty())
        return;
    run_group_unit(*this, "call members", [&](Database &db) {
        // Stays true when the list is empty or holds only empty ids; otherwise a single failed
        // insert makes it false, though the remaining ids are still tried.
        bool ok = true;
        for (const QString &userId : members)
            if (!userId.isEmpty())
                ok = db.executeUpdate(QStringLiteral("insert or replace into GroupSessionInfo (vxGroupId, "
                                                     "vxMemberUserID) values (?,?)"),
                         { groupId, userId })
                    && ok;
        return ok;
    });
}

QStringList GroupSessionDB::getSessionCallingMembersInDB(const QString &groupId) const
{
    QStringList ids;
    if (groupId.isEmpty())
        return ids;
    inDatabase([&](Database &db) {
        db.executeQuery(QStringLiteral("select vxMemberUserID from GroupSessionInfo where vxGroupId = ?"),
            { groupId }, [&](const Database::Row &row) {
                ids.append(row.value(0).toString());
                return true;
            });
    });
    return ids;
}

void GroupSessionDB::deleteSessionCallingByGroupIDInDB(const QString &groupId) const
{
    if (groupId.isEmpty())
        return;
    run_group_unit(*this, "call member deletion", [&](Database &db) {
        return db.executeUpdate(
            QStringLiteral("delete from GroupSessionInfo where vxGroupId = ?"), { groupId });
    });
}

bool GroupSessionDB::sessionCallingExistGroupByGroupIDInDB(const QString &groupId) const
{
    if (groupId.isEmpty())
        return false;
    bool found = false;
    // Only whether a value came back matters, not its content: no matching row leaves the variant
    // invalid.
    inDatabase([&](Database &db) {
        found = db.queryValue(QStringLiteral("select vxGroupId from GroupSessionInfo where vxGroupId = ?"),
                      { groupId })
                    .isValid();
    });
    return found;
}
