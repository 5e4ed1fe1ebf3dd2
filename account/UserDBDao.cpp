/*
 * Reads and writes the profile cache table through the database access of its base class. A whole
 * profile is written as one replaced row, while avatar URLs are set by id and leave the other
 * columns of an existing row alone. The read and write statements list the same fourteen columns
 * in the same order, and the code that fills them relies on positions, not names.
 */
#include "account/UserDBDao.h"

#include <QVariant>

#include "core/Database.h"
#include "friends/SqlText.h"

namespace {

// Column positions are a contract with generateUserInfoFromRS, from 0 for voxlinId to 13 for city.
// A new column has to be added in both places, and in kWrite with its value list.
const QString kRead = QStringLiteral(
    "SELECT UserBaseInfo.voxlinId as voxlinId,phoneNum,voxlinName,nickname,signature,faceUrl,large, "
    "friendSex,country,birthday,email,qq,province,city from UserBaseInfo  where voxlinId = ? ");
// REPLACE removes a conflicting row and inserts a new one, so nothing of the old row survives: the
// profile must carry the values that are to be kept.
const QString kWrite = QStringLiteral(
    "INSERT OR REPLACE INTO UserBaseInfo(voxlinId,phoneNum,voxlinName,nickname,signature,faceUrl,large,"
    "friendSex,country,birthday,email,qq,province,city) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
// The result column is called voxlinId but holds the number of rows, not an id.
const QString kCount
    = QStringLiteral("SELECT COUNT(voxlinId) as voxlinId from UserBaseInfo where voxlinId = ? ");
const QString kSetImages = QStringLiteral("UPDATE UserBaseInfo SET faceUrl=?,large =? WHERE voxlinId = ? ");
// Makes a row with an id and pictures only; the remaining columns, the phone number among them,
// get their table defaults.
const QString kInsertImages
    = QStringLiteral("INSERT INTO UserBaseInfo(voxlinId,faceUrl,large) values (?,?,?)");

UserBaseInfoPtr generateUserInfoFromRS(const Database::Row &row)
{
    auto profile = std::make_shared<UserBaseInfo>();
    profile->update([&](UserBaseInfo::Fields &f) {
        f.voxlinId = row.value(0).toString();
        f.phoneNum = row.value(1).toString();
        f.voxlinUserName = row.value(2).toString();
        f.nickname = row.value(3).toString();
        f.signature = row.value(4).toString();
        f.faceUrl = row.value(5).toString();
        f.large = row.value(6).toString();
        f.friendSex = row.value(7).toInt();
        f.country = row.value(8).toString();
        f.birthday = row.value(9).toString();
        f.email = row.value(10).toString();
        f.qq = row.value(11).toString();
        f.province = row.value(12).toString();
        f.city = row.value(13).toString();
    });
    return profile;
}

// Updates the pictures if the id has a row, otherwise inserts one. The count and the write are two
// statements, so both callers run this inside a transaction to keep them together.
bool setImages(Database &db, const QString &smallUrl, const QString &largeUrl, const QString &voxlinId)
{
    if (db.queryValue(kCount, { voxlinId }).toInt() > 0)
        return db.executeUpdate(kSetImages, { sql_text(smallUrl), sql_text(largeUrl), voxlinId });
    return db.executeUpdate(kInsertImages, { voxlinId, sql_text(smallUrl), sql_text(largeUrl) });
}

} // namespace

UserBaseInfoPtr UserDBDao::getLocalUserInfofoByVoxLinId(const QString &voxlinId) const
{
    // Stays nullptr when no row matches, which is how callers learn that the id is not cached.
    UserBaseInfoPtr found;
    inDatabase([&](Database &db) {
        db.executeQuery(kRead, { voxlinId }, [&](const Database::Row &row) {
            found = generateUserInfoFromRS(row);
            return false;
        });
    });
    return found;
}

// The profile is changed in place: its null texts become "" before the write. A profile refused
// for a missing id or phone number is left as it was.
bool UserDBDao::updateBaseInfo(const UserBaseInfoPtr &profile) const
{
    if (!profile || profile->voxlinId().isEmpty() || profile->phoneNum().isEmpty())
        return false;
    checkUserInfoValid(profile);
    // The values to write come from one copy, taken after the null texts were filled.
    const UserBaseInfo::Fields f = profile->snapshot();
    return inDatabase([&](Database &db) {
        db.executeUpdate(kWrite,
            { f.voxlinId, f.phoneNum, f.voxlinUserName, f.nickname, f.signature, f.faceUrl, f.large,
                f.friendSex, f.country, f.birthday, f.email, f.qq, f.province, f.city });
    });
}

bool UserDBDao::updateUserImageForGroup(
    const QString &smallUrl, const QString &largeUrl, const QString &voxlinId) const
{
    if (voxlinId.isEmpty())
        return false;
    return inTransaction([&](Database &db) { return setImages(db, smallUrl, largeUrl, voxlinId); });
}

bool UserDBDao::updateUserImageForGroupArray(
    const QStringList &smallUrls, const QStringList &largeUrls, const QStringList &voxlinIds) const
{
    if (voxlinIds.isEmpty())
        return false;
    return inTransaction([&](Database &db) {
        // The ids set the length, and value() gives an empty string past the end of a URL list.
        // Ids "a", "", "c" with one URL "x" give "a" that URL, skip the second and set an empty
        // one for "c". The first failed write ends the loop and makes the result false.
        for (qsizetype i = 0; i < voxlinIds.size(); ++i) {
            if (voxlinIds.at(i).isEmpty())
                continue;
            if (!setImages(db, smallUrls.value(i), largeUrls.value(i), voxlinIds.at(i)))
                return false;
        }
        return true;
    });
}

void UserDBDao::checkUserInfoValid(const UserBaseInfoPtr &profile)
{
    if (!profile)
        return;
    profile->update([](UserBaseInfo::Fields &f) {
        for (QString *text : { &f.voxlinUserName, &f.nickname, &f.signature, &f.faceUrl, &f.large, &f.country,
                 &f.birthday, &f.email, &f.qq, &f.province, &f.city }) {
            // A null and an empty QString compare equal, so only isNull finds the ones to replace.
            if (text->isNull())
                *text = QLatin1String("");
        }
    });
}
