/*
 * Stores and reads friends in two tables joined by voxlinId: UserBaseInfo holds the profile,
 * NewFriendInfo the relation with its remark, new mark and further number forms. Lookups run a
 * select inside inDatabase() and turn rows into objects through friendFromRow(), which reads
 * columns by position. Writes go through inTransaction(), either a whole batch or one statement by
 * way of runAlone(). Because the join is an inner one, a friend is found only while both rows
 * exist, and removing the relation row alone is enough to delete it.
 */
#include "friends/FriendDB.h"

#include <QVariant>

#include "friends/SqlText.h"

namespace {

// The order here is what the Column values index, so a column added, moved or dropped needs the
// same change there. voxlinId carries its table's name because both tables have such a column.
const QString kSelectFriendColumns = QStringLiteral(
    "SELECT UserBaseInfo.voxlinId as voxlinId,phoneNum,voxlinName,nickname,signature,faceUrl,large, "
    "friendSex,country,birthday,email,qq,province,city,isNew,formatPhoneNum1,formatPhoneNum2");
const QString kFromFriends = QStringLiteral(
    " from UserBaseInfo inner join NewFriendInfo on UserBaseInfo.voxlinId = NewFriendInfo.voxlinId ");

// Built from the two constants above while statics are initialised, which happens in order of
// definition within a file; it has to stay below them.
const QString kSelectAll
    = kSelectFriendColumns + QStringLiteral(",NewFriendInfo.remark as remark") + kFromFriends;
const QString kSelectById
    = kSelectFriendColumns + kFromFriends + QStringLiteral("where NewFriendInfo.voxlinId = ? ");
const QString kSelectByNumber = kSelectFriendColumns + kFromFriends
    + QStringLiteral("where phoneNum=? or formatPhoneNum1 = ? or formatPhoneNum2 = ? ");
// An aggregate without GROUP BY gives one row even when nothing matches, so an unknown number
// reads as 0.
const QString kCountByNumber = QStringLiteral(
    "SELECT COUNT(phoneNum) as PHONECOUNT ,formatPhoneNum1,formatPhoneNum2 from UserBaseInfo inner join "
    "NewFriendInfo on UserBaseInfo.voxlinId = NewFriendInfo.voxlinId where phoneNum =? or formatPhoneNum1 = "
    "? or "
    "formatPhoneNum2 = ? ");

// Column positions of the friend selects above.
enum Column {
    // Counts from 0, so IsNew is 14 and FormatPhoneNum2 is 16.
    VoxlinId,
    PhoneNum,
    VoxlinName,
    Nickname,
    Signature,
    FaceUrl,
    Large,
    FriendSex,
    Country,
    Birthday,
    Email,
    Qq,
    Province,
    City,
    IsNew,
    FormatPhoneNum1,
    FormatPhoneNum2,
    // Position 17 exists only in kSelectAll, which appends the remark after the 17 shared columns.
    Remark
};

// withRemark may be true only for rows of kSelectAll. Friends from the other selects come back
// with neither remark nor display name filled in.
FriendInfoPtr friendFromRow(const Database::Row &row, bool withRemark)
{
    auto profile = std::make_shared<UserBaseInfo>();
    profile->update([&](UserBaseInfo::Fields &p) {
        p.voxlinId = row.value(VoxlinId).toString();
        p.phoneNum = row.value(PhoneNum).toString();
        p.voxlinUserName = row.value(VoxlinName).toString();
        p.nickname = row.value(Nickname).toString();
        p.signature = row.value(Signature).toString();
        p.faceUrl = row.value(FaceUrl).toString();
        p.large = row.value(Large).toString();
        p.friendSex = row.value(FriendSex).toInt();
        p.country = row.value(Country).toString();
        p.birthday = row.value(Birthday).toString();
        p.email = row.value(Email).toString();
        p.qq = row.value(Qq).toString();
        p.province = row.value(Province).toString();
        p.city = row.value(City).toString();
    });
    auto info = std::make_shared<FriendInfo>();
    // A copy of the profile just filled, so the friend's id and display name come from the same
    // values without going back to the row.
    const UserBaseInfo::Fields p = profile->snapshot();
    info->update([&](FriendInfo::Fields &f) {
        f.userBaseInfo = profile;
        f.voxlinId = p.voxlinId;
        // toInt() reads both the number written by the batch and the text '0' written by
        // updateAllNewFriends2Read().
        f.isNew = row.value(IsNew).toInt() != 0;
        f.phoneNumFormat1 = row.value(FormatPhoneNum1).toString();
        f.phoneNumFormat2 = row.value(FormatPhoneNum2).toString();
        if (withRemark) {
            f.remark = row.value(Remark).toString();
            f.showContactName = FriendInfo::shortDisplayName(p.nickname, f.remark, p.phoneNum);
        }
    });
    return info;
}

// Qt tells a null string from an empty one. This turns only null into empty; a field that is
// already empty or has text stays as it is.
void setIfNull(QString &field)
{
    if (field.isNull())
        field = QString(QLatin1String(""));
}

} // namespace

QList<FriendInfoPtr> FriendDB::getALLFriendInfo() const
{
    QList<FriendInfoPtr> friends;
    inDatabase([&](Database &db) {
        db.executeQuery(kSelectAll, {}, [&](const Database::Row &row) {
            // The lambdas fill a local by reference, which relies on inDatabase() having run them
            // before it returns. Answering true asks for the next row.
            friends.append(friendFromRow(row, true));
            return true;
        });
    });
    return friends;
}

bool FriendDB::getFriendInfoIsExists(const QString &phoneNum) const
{
    // Friends without further number forms store them as "": the empty text must not match them.
    if (phoneNum.isEmpty())
        return false;
    qint64 count = 0;
    inDatabase([&](Database &db) {
        // One value per placeholder: a number counts as known when it equals the main number or
        // either of the two further forms, compared as exact text.
        count = db.queryValue(kCountByNumber, { sql_text(phoneNum), sql_text(phoneNum), sql_text(phoneNum) })
                    .toLongLong();
    });
    return count > 0;
}

FriendInfoPtr FriendDB::getFriendByVoxLinId(const QString &voxlinId) const
{
    if (voxlinId.isEmpty())
        return nullptr;
    FriendInfoPtr found;
    inDatabase([&](Database &db) {
        db.executeQuery(kSelectById, { sql_text(voxlinId) }, [&](const Database::Row &row) {
            // Answering false ends the query after the first row. With no row, found stays null
            // and the caller gets nullptr.
            found = friendFromRow(row, false);
            return false;
        });
    });
    return found;
}

// Matches the main number or either further form. The select has no ORDER BY, so when several
// friends share a number, which of them is returned is not fixed.
FriendInfoPtr FriendDB::getFriendByPhoneNum(const QString &phoneNum) const
{
    if (phoneNum.isEmpty())
        return nullptr;
    FriendInfoPtr found;
    inDatabase([&](Database &db) {
        db.executeQuery(kSelectByNumber, { sql_text(phoneNum), sql_text(phoneNum), sql_text(phoneNum) },
            [&](const Database::Row &row) {
                found = friendFromRow(row, false);
                return false;
            });
    });
    return found;
}

// Changes the caller's own objects, not copies, so whoever shares these pointers sees the empty
// texts too. The ids, the main number and the remark are not touched.
void FriendDB::checkFriendInfoValid(const FriendInfoPtr &friendInfo)
{
    if (!friendInfo)
        return;
    if (const UserBaseInfoPtr profile = friendInfo->userBaseInfo()) {
        profile->update([](UserBaseInfo::Fields &p) {
            for (QString *field : { &p.voxlinUserName, &p.nickname, &p.signature, &p.faceUrl, &p.large,
                     &p.country, &p.birthday, &p.email, &p.qq, &p.province, &p.city })
                setIfNull(*field);
        });
    }
    friendInfo->update([](FriendInfo::Fields &f) {
        setIfNull(f.phoneNumFormat1);
        setIfNull(f.phoneNumFormat2);
    });
}

bool FriendDB::addListFriendsRecordPartProperties2(const QList<FriendInfoPtr> &friends) const
{
    // Nothing to store counts as success and opens no transaction.
    if (friends.isEmpty())
        return true;
    for (const FriendInfoPtr &f : friends)
        checkFriendInfoValid(f);
    return inTransaction([&](Database &db) {
        for (const FriendInfoPtr &info : friends) {
            if (!info)
                continue;
            // Both tables are written from copies taken once, so a change to the shared object
            // meanwhile cannot split the values between count, update and insert.
            const FriendInfo::Fields f = info->snapshot();
            const UserBaseInfo::Fields p
                = f.userBaseInfo ? f.userBaseInfo->snapshot() : UserBaseInfo::Fields();
            // The order fits both statements below: the update appends the id for its WHERE, the
            // insert puts it in front. A new column has to take the same place in this list and in
            // both SQL texts.
            const QVariantList profileValues { sql_text(p.phoneNum), sql_text(p.nickname),
                sql_text(p.signature), sql_text(p.faceUrl), sql_text(p.large), sql_text(p.birthday) };
            bool ok = true;
            // Counted inside the transaction, so when a batch names the same friend twice, the
            // second entry finds the first one's row and updates it; the later values win.
            const qint64 profiles
                = db.queryValue(
                        QStringLiteral(
                            "SELECT COUNT(voxlinId) as voxlinId from UserBaseInfo where voxlinId = ? "),
                        { sql_text(p.voxlinId) })
                      .toLongLong();
            if (profiles > 0) {
                // Sets just these six columns. Others that the selects read, such as country,
                // email or city, keep what the row already had.
                ok = db.executeUpdate(
                    QStringLiteral("UPDATE UserBaseInfo SET phoneNum = ?,nickname=?, signature=?,"
                                   "faceUrl=?,large =?, birthday = ? WHERE voxlinId = ? "),
                    profileValues + QVariantList { sql_text(p.voxlinId) });
            } else {
                ok = db.executeUpdate(
                    QStringLiteral("INSERT INTO UserBaseInfo(voxlinId,phoneNum,nickname,signature,"
                                   "faceUrl,large, birthday) values (?,?,?,?,?,?,?)"),
                    QVariantList { sql_text(p.voxlinId) } + profileValues);
            }
            // Looked up by the friend's own id, while the profile row uses the profile's. The join
            // finds the pair again only if the two ids are equal.
            const qint64 relations
                = db.queryValue(
                        QStringLiteral(
                            "SELECT COUNT(voxlinId) as voxlinId from NewFriendInfo where voxlinId = ?"),
                        { sql_text(f.voxlinId) })
                      .toLongLong();
            if (relations > 0) {
                // The statement stands before "&& ok", so it runs even after a failed profile
                // write, and that earlier failure still counts.
                ok = db.executeUpdate(
                         QStringLiteral("UPDATE NewFriendInfo SET formatPhoneNum1=?,formatPhoneNum2=?,"
                                        "remark=?,isNew=? WHERE voxlinId = ?"),
                         { sql_text(f.phoneNumFormat1), sql_text(f.phoneNumFormat2), sql_text(f.remark),
                             f.isNew ? 1 : 0, sql_text(f.voxlinId) })
                    && ok;
            } else {
                ok = db.executeUpdate(QStringLiteral("INSERT  INTO NewFriendInfo(voxlinId,formatPhoneNum1,"
                                                     "formatPhoneNum2,remark,isNew) values(?,?,?,?,?)"),
                         { sql_text(f.voxlinId), sql_text(f.phoneNumFormat1), sql_text(f.phoneNumFormat2),
                             sql_text(f.remark), f.isNew ? 1 : 0 })
                    && ok;
            }
            // One failed row rolls the batch back whole: the friend list never holds half a batch.
            if (!ok)
                return false;
        }
        // Null entries were skipped, so a list of nothing but nulls also ends here as a success.
        return true;
    });
}

bool FriendDB::updateAllNewFriends2Read() const
{
    // Without a WHERE clause this clears the mark of all relation rows at once.
    return runAlone(QStringLiteral("UPDATE NewFriendInfo SET isNew ='0'"), {});
}

bool FriendDB::deleteFriendInfoById(const QString &voxlinId) const
{
    if (voxlinId.isEmpty())
        return false;
    // The profile row stays behind. If the same friend is added again, the batch finds that row
    // and updates it instead of inserting.
    return runAlone(QStringLiteral("DELETE FROM NewFriendInfo WHERE voxlinId = ? "), { voxlinId });
}

bool FriendDB::runAlone(const QString &sql, const QVariantList &args) const
{
    // The statement's own result is handed to inTransaction(), so a failed one is rolled back just
    // as a failed batch is.
    return inTransaction([&](Database &db) { return db.executeUpdate(sql, args); });
}
