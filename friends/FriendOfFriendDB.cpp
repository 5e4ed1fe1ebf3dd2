/*
 * Reads and writes the rows of friendoffriend through the transaction and database wrappers of
 * BaseDB. Both save methods work on a snapshot of each profile and share one insert-or-replace
 * statement; the lookup builds a fresh object from the matching row.
 */
#include "friends/FriendOfFriendDB.h"

#include <QVariant>

#include "friends/SqlText.h"

namespace {

const QString kSave
    = QStringLiteral("insert or replace into friendoffriend (voxLinId ,faceUrl ,nickName) values(?,?,?);");


bool save(Database &db, const FriendOfFriend::Fields &f)
{
    // The id is bound as it stands because both callers have already refused an empty one.
    return db.executeUpdate(kSave, { f.voxLinId, sql_text(f.faceUrl), sql_text(f.nickName) });
}

} // namespace

bool FriendOfFriendDB::saveOrUpdateFriendOfFriendList(const QList<FriendOfFriendPtr> &list) const
{
    if (list.isEmpty())
        return true;
    return inTransaction([&](Database &db) {
        for (const FriendOfFriendPtr &entry : list) {
            if (!entry)
                continue;
            const FriendOfFriend::Fields f = entry->snapshot();
            // A failed insert ends the loop and makes the transaction body answer false; null
            // entries and those without an id are passed over without failing the batch.
            if (!f.voxLinId.isEmpty() && !save(db, f))
                return false;
        }
        return true;
    });
}

bool FriendOfFriendDB::saveOrUpdateFriendOfFriend(const FriendOfFriendPtr &friendOfFriend) const
{
    if (!friendOfFriend)
        return false;
    const FriendOfFriend::Fields f = friendOfFriend->snapshot();
    if (f.voxLinId.isEmpty())
        return false;
    return inTransaction([&](Database &db) { return save(db, f); });
}

FriendOfFriendPtr FriendOfFriendDB::getFriendOfFriendById(const QString &voxLinId) const
{
    if (voxLinId.isEmpty())
        return nullptr;
    FriendOfFriendPtr found;
    inDatabase([&](Database &db) {
        db.executeQuery(
            QStringLiteral("select voxLinId, faceUrl, nickName from friendoffriend where voxLinId = ?"),
            { voxLinId }, [&](const Database::Row &row) {
                found = std::make_shared<FriendOfFriend>();
                found->update([&](FriendOfFriend::Fields &f) {
                    f.voxLinId = row.value(0).toString();
                    f.faceUrl = row.value(1).toString();
                    f.nickName = row.value(2).toString();
                });
                return false;
            });
    });
    // Still null when no row matched, so an unknown id and an empty one give the caller the same
    // answer.
    return found;
}
