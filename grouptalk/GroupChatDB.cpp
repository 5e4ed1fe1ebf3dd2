/*
 * Reads and writes the group rows of GroupChatInfo2 and joins memberships and tips to them on
 * reading. Writes of a whole header bind the list from headerArgs to kInsertHeader, while
 * addOrInsertGroupChatByGroupId touches only the columns a notice brings. Reads fill a local
 * result from inside the inDatabase callback and return it afterwards. Methods that take a group
 * id answer an empty one before they reach the database.
 */
#include "grouptalk/GroupChatDB.h"

#include "core/Database.h"
#include "friends/SqlText.h"
#include "grouptalk/GroupDBUnit.h"

namespace {

// The eleven columns and the list built by headerArgs match by position only, so a change to one
// needs the same change in the other. A row that collides on a unique key is replaced as a whole,
// not merged.
const QString kInsertHeader = QStringLiteral(
    "INSERT OR REPLACE INTO GroupChatInfo2(vxGroupId, vxGroupName, vxGroupImage, vxGroupCreateID, "
    "vxGroupMaxUserCount, vxGroupCreateTime, vxGroupCallCount, vxGroupCallingUsers, vxGroupAcceptMessage, "
    "vxLastMeetCallTime, vxIsGroupName) values (?,?,?,?,?,?,?,?,?,?,?)");

// Works on a snapshot's fields, so the values belong to one state of the group. receiveMsg is
// stored as 1 or 0 and read back as "not zero".
QVariantList headerArgs(const GroupObject::Fields &f)
{
    return { sql_text(f.groupId), sql_text(f.name), sql_text(f.icon), sql_text(f.creatorUsersID),
        f.maxMemberCount, sql_text(f.createTime), f.callCount, f.currentCallCount, f.receiveMsg ? 1 : 0,
        sql_text(f.lastMeetCallTime), f.isGrupName };
}

bool empty(const QString &id)
{
    return id.isEmpty();
}

} // namespace

void GroupChatDB::fillAbsentTexts(const GroupObjectPtr &group)
{
    // Null and empty differ here: QLatin1String("") makes a text that is empty but not null, and a
    // text that is already empty stays as it is. The caller's own object is changed, so the
    // pointer must not be null.
    group->update([](GroupObject::Fields &f) {
        for (QString *text :
            { &f.name, &f.groupId, &f.icon, &f.creatorUsersID, &f.createTime, &f.lastMeetCallTime })
            if (text->isNull())
                *text = QLatin1String("");
    });
}

QStringList GroupChatDB::getAllGroupIds() const
{
    QStringList ids;
    inDatabase([&](Database &db) {
        db.executeQuery(
            QStringLiteral("select vxGroupId from  GroupChatInfo2"), {}, [&](const Database::Row &row) {
                const QString id = row.value(0).toString();
                // A NULL id also reads as an empty string. Both are left out, as
                // getGroupObjectByGroupID would give getAllGroupChat only a blank group for them.
                if (!id.isEmpty())
                    ids.append(id);
                return true;
            });
    });
    return ids;
}

GroupObjectPtr GroupChatDB::getGroupObjectByGroupID(const QString &groupId) const
{
    auto group = std::make_shared<GroupObject>();
    if (empty(groupId))
        return group;
    // Must come before the query: each row appends through f.memberList, and an id that is not
    // stored keeps this empty list.
    group->setMemberList(QList<GroupMemberPtr>());
    inDatabase([&](Database &db) {
        // The join gives one row for each membership with the header repeated in it. A group with
        // three members yields three rows: the header fields are written three times with the same
        // values and the list grows to three.
        db.executeQuery(
            QStringLiteral(
                "select GroupChatInfo2.vxGroupId as vxGroupId, vxGroupName, vxGroupImage, vxGroupCreateID, "
                "vxGroupMaxUserCount, vxGroupCreateTime, vxGroupCallCount, vxGroupCallingUsers, "
                "vxGroupAcceptMessage, vxLastMeetCallTime, vxMemberUserID, vxMemberNickName ,vxIsGroupName "
                "from GroupChatInfo2 left join GroupRelationInfo2 on GroupChatInfo2.vxGroupId = "
                "GroupRelationInfo2.vxGroupId where GroupChatInfo2.vxGroupId = ?"),
            { groupId }, [&](const Database::Row &row) {
                // Values are read by their place in the select list: the member's id and nickname
                // are 10 and 11, and vxIsGroupName comes after them as 12.
                auto member = std::make_shared<GroupMember>();
                member->setUserId(row.value(10).toString());
                member->setGroupNickName(row.value(11).toString());
                member->setGroupId(row.value(0).toString());
                member->setUserBaseInfo(nullptr);
                group->update([&](GroupObject::Fields &f) {
                    f.groupId = row.value(0).toString();
                    f.name = row.value(1).toString();
                    f.icon = row.value(2).toString();
                    f.creatorUsersID = row.value(3).toString();
                    f.maxMemberCount = qint32(row.value(4).toLongLong());
                    f.createTime = row.value(5).toString();
                    f.callCount = qint32(row.value(6).toLongLong());
                    f.currentCallCount = qint32(row.value(7).toLongLong());
                    f.receiveMsg = qint8(row.value(8).toLongLong()) != 0;
                    f.lastMeetCallTime = row.value(9).toString();
                    f.isGrupName = row.value(12).toLongLong() != 0;
                    f.memberList->append(member);
                });
                return true;
            });
    });
    return group;
}

namespace {

// The statement must have exactly one placeholder, which gets the group id. The value stays
// invalid when nothing is found, and the callers turn that into their own default.
QVariant firstValue(const BaseDB &db, const QString &sql, const QString &groupId)
{
    QVariant value;
    db.inDatabase([&](Database &connection) { value = connection.queryValue(sql, { groupId }); });
    return value;
}

} // namespace

QString GroupChatDB::getGroupNameByGroupIDInDB(const QString &groupId) const
{
    if (empty(groupId))
        return QLatin1String("");
    const QString name = firstValue(
        *this, QStringLiteral("select vxGroupName from GroupChatInfo2 where vxGroupId = ?"), groupId)
                             .toString();
    // A group that is not stored ends up here with a null text, so callers get the same "" as for
    // a stored empty name and need groupIsExistByGroupID to tell them apart.
    return name.isNull() ? QLatin1String("") : name;
}

QString GroupChatDB::getGroupImagePathByGroupIDInDB(const QString &groupId) const
{
    if (empty(groupId))
        return QLatin1String("");
    const QString image = firstValue(
        *this, QStringLiteral("select vxGroupImage from GroupChatInfo2 where vxGroupId = ?"), groupId)
                              .toString();
    return image.isNull() ? QLatin1String("") : image;
}

bool GroupChatDB::getGroupNameIsSetByGroupIDInDB(const QString &groupId) const
{
    if (empty(groupId))
        return false;
    // An invalid value converts to 0, so a group that is not stored counts as having no set name.
    return firstValue(
               *this, QStringLiteral("select vxIsGroupName from GroupChatInfo2 where vxGroupId = ?"), groupId)
               .toLongLong()
        != 0;
}

bool GroupChatDB::groupIsExistByGroupID(const QString &groupId) const
{
    if (empty(groupId))
        return false;
    // Selects the id itself, because a row matched by "vxGroupId = ?" cannot hold NULL there;
    // validity then says only whether a row was found.
    return firstValue(
        *this, QStringLiteral("select vxGroupId from GroupChatInfo2 where vxGroupId = ?"), groupId)
        .isValid();
}

void GroupChatDB::addGroupChatObject(const GroupObjectPtr &group) const
{
    if (!group)
        return;
    fillAbsentTexts(group);
    // Taken after fillAbsentTexts, or the list would still carry the null texts. Changes made to
    // the group from here on do not reach this write.
    const QVariantList args = headerArgs(group->snapshot());
    run_group_unit(
        *this, "group header", [&](Database &db) { return db.executeUpdate(kInsertHeader, args); });
}

void GroupChatDB::replaceGroupChatObjects(const QList<GroupObjectPtr> &groups) const
{
    if (groups.isEmpty())
        return;
    QList<QVariantList> rows;
    for (const GroupObjectPtr &group : groups)
        if (group)
            rows.append(headerArgs(group->snapshot()));
    run_group_unit(*this, "group headers", [&](Database &db) {
        bool ok = true;
        // executeUpdate stands left of &&, so it runs even after a failure. If the second of three
        // headers fails, the third is still tried and the unit returns false.
        for (const QVariantList &args : rows)
            ok = db.executeUpdate(kInsertHeader, args) && ok;
        return ok;
    });
}

// Removes the header row only. A tip of the group stays in GroupChatInfoExtra, but
// getAllRedDotGroupIds no longer returns it, since its inner join needs the header.
void GroupChatDB::deleteGroupByGroupID(const QString &groupId) const
{
    if (empty(groupId))
        return;
    inDatabase([&](Database &db) {
        db.executeUpdate(QStringLiteral("delete from GroupChatInfo2 where vxGroupId = ?"), { groupId });
    });
}

void GroupChatDB::addOrInsertGroupChatByGroupId(const QString &groupId, const QString &groupName,
    const QString &groupImage, const QString &createTime, const QString &lastMeetCallTime) const
{
    if (empty(groupId))
        return;
    run_group_unit(*this, "group header from a notice", [&](Database &db) {
        const bool exists
            = db.queryValue(
                    QStringLiteral("select vxGroupId from GroupChatInfo2 where vxGroupId = ?;"), { groupId })
                  .isValid();
        // The update leaves the other six columns alone, such as the creator, the counts and
        // vxIsGroupName. Using kInsertHeader here would overwrite them with values a notice does
        // not bring.
        if (exists)
            return db.executeUpdate(
                QStringLiteral("update GroupChatInfo2 set vxGroupName = ?,vxGroupImage = "
                               "?,vxGroupCreateTime =?,vxLastMeetCallTime = ? where vxGroupId = ?"),
                { sql_text(groupName), sql_text(groupImage), sql_text(createTime), sql_text(lastMeetCallTime),
                    groupId });
        // The six columns not named here take the table's defaults.
        return db.executeUpdate(
            QStringLiteral("insert into GroupChatInfo2(vxGroupId, vxGroupName, vxGroupImage, "
                           "vxGroupCreateTime, vxLastMeetCallTime) values(?,?,?,?,?);"),
            { groupId, sql_text(groupName), sql_text(groupImage), sql_text(createTime),
                sql_text(lastMeetCallTime) });
    });
}

QHash<QString, QString> GroupChatDB::getAllRedDotGroupIds() const
{
    QHash<QString, QString> tips;
    inDatabase([&](Database &db) {
        // The columns of "select *" are read by position, so the group id and the tip text must
        // remain the first two columns of GroupChatInfoExtra.
        db.executeQuery(
            QStringLiteral("select GroupChatInfoExtra.* from GroupChatInfoExtra inner join GroupChatInfo2 "
                           "on GroupChatInfoExtra.vxGroupId = GroupChatInfo2.vxGroupId "),
            {}, [&](const Database::Row &row) {
                // A tip without text (no writer makes one) is left out.
                if (!row.value(1).isNull() && row.value(1).isValid())
                    tips.insert(row.value(0).toString(), row.value(1).toString());
                return true;
            });
    });
    return tips;
}

void GroupChatDB::replaceGroupChatObject(const GroupObjectPtr &group) const
{
    if (!group || empty(group->groupId()))
        return;
    fillAbsentTexts(group);
    const QVariantList args = headerArgs(group->snapshot());
    run_group_unit(*this, "group header replacement", [&](Database &db) {
        // The first argument is the group id, from the same snapshot as the new row, so both
        // statements concern the same group. && keeps the insertion from running when the deletion
        // fails.
        return db.executeUpdate(
                   QStringLiteral("delete from GroupChatInfo2 where vxGroupId = ?"), { args.first() })
            && db.executeUpdate(kInsertHeader, args);
    });
}

QList<GroupObjectPtr> GroupChatDB::getAllGroupChat() const
{
    QList<GroupObjectPtr> groups;
    // One query fetches the ids and one more follows for each group, so 20 groups take 21. They
    // are separate database calls: a group deleted in between comes back without an id.
    for (const QString &id : getAllGroupIds())
        groups.append(getGroupObjectByGroupID(id));
    return groups;
}
