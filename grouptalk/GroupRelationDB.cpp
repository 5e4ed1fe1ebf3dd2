/*
 * Reads and writes the GroupRelationInfo2 rows that tie a user and a group nickname to a group.
 * Inserts share one statement and take their values from memberArgs inside run_group_unit, while
 * the nickname lookup and the change of group id go straight through inDatabase. Members that
 * arrive in a list or with a group first pass fillAbsentTexts; a member added alone is stored as
 * it stands.
 */
#include "grouptalk/GroupRelationDB.h"

#include "core/Database.h"
#include "friends/SqlText.h"
#include "grouptalk/GroupDBUnit.h"

namespace {

// The column order here must match the order of values in memberArgs, since the placeholders are
// bound by position.
const QString kInsertMember = QStringLiteral("INSERT OR REPLACE INTO GroupRelationInfo2(vxGroupId, "
                                             "vxMemberUserID, vxMemberNickName) values (?, ?, ?)");

// Tests isNull, so only absent texts change and a text that is already "" is left alone. The
// shared member itself is altered, which its other holders will see.
void fillAbsentTexts(const GroupMemberPtr &member)
{
    if (member->userId().isNull())
        member->setUserId(QLatin1String(""));
    if (member->groupId().isNull())
        member->setGroupId(QLatin1String(""));
    if (member->groupNickName().isNull())
        member->setGroupNickName(QLatin1String(""));
}

QVariantList memberArgs(const GroupMemberPtr &member)
{
    return { sql_text(member->groupId()), sql_text(member->userId()), sql_text(member->groupNickName()) };
}

} // namespace

void GroupRelationDB::addGroupChatObjects(const QList<GroupMemberPtr> &members) const
{
    if (members.isEmpty())
        return;
    QList<QVariantList> rows;
    for (const GroupMemberPtr &member : members) {
        if (!member)
            continue;
        fillAbsentTexts(member);
        rows.append(memberArgs(member));
    }
    run_group_unit(*this, "memberships", [&](Database &db) {
        // The update stands left of && so that a failed row does not keep later rows from being
        // tried: results true, false, true make three attempts and report false.
        bool ok = true;
        for (const QVariantList &args : rows)
            ok = db.executeUpdate(kInsertMember, args) && ok;
        return ok;
    });
}

void GroupRelationDB::delegaeGroupRelationByGroupID(const QString &groupId) const
{
    if (groupId.isEmpty())
        return;
    run_group_unit(*this, "membership deletion", [&](Database &db) {
        return db.executeUpdate(
            QStringLiteral("delete from GroupRelationInfo2 where vxGroupId = ?"), { groupId });
    });
}

QString GroupRelationDB::getGroupNickNameByGroupIDInDB(const QString &groupId, const QString &userId) const
{
    QString nickname = QLatin1String("");
    if (groupId.isEmpty() || userId.isEmpty())
        return nickname;
    inDatabase([&](Database &db) {
        db.executeQuery(
            QStringLiteral("select vxMemberNickName from GroupRelationInfo2 where vxGroupId = ? and "
                           "vxMemberUserID = ?"),
            { groupId, userId }, [&](const Database::Row &row) {
                // Each row overwrites the one before, which is how the last match wins.
                nickname = row.value(0).toString();
                return true;
            });
    });
    return nickname.isNull() ? QLatin1String("") : nickname;
}

void GroupRelationDB::addGroupChatObject(const GroupObjectPtr &group) const
{
    if (!group)
        return;
    // members() hands out a copy of the list, so the loop is unaffected if the group's list
    // changes meanwhile.
    for (const GroupMemberPtr &member : group->members()) {
        if (!member)
            continue;
        fillAbsentTexts(member);
        addGroupRelationObject(member);
    }
}

void GroupRelationDB::addGroupRelationObject(const GroupMemberPtr &member) const
{
    if (!member)
        return;
    const QVariantList args = memberArgs(member);
    run_group_unit(*this, "membership", [&](Database &db) { return db.executeUpdate(kInsertMember, args); });
}

void GroupRelationDB::updateGroupID(const QString &oldGroupId, const QString &newGroupId) const
{
    if (oldGroupId.isEmpty() || newGroupId.isEmpty())
        return;
    // One statement moves all rows of the old id; rows already under the new id stay.
    inDatabase([&](Database &db) {
        db.executeUpdate(QStringLiteral("UPDATE GroupRelationInfo2 SET vxGroupId = ? WHERE vxGroupId = ?"),
            { newGroupId, oldGroupId });
    });
}
