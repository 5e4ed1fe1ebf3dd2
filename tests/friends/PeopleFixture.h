// A signed-in demo user with a real per-user database file, and the local service on loopback ports.
#pragma once

#include <QVariantList>

#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/Database.h"
#include "core/WebApi.h"
#include "support/WebServiceFixture.h"

// Gives a test a stored account, a per-user database and short helpers for reading and writing it.
// SetUp runs the base first, stores the account and then points DBManager at the path from
// user_db_path(); TearDown goes the other way. The helpers exec, rows and count go through the
// manager's database queue, while makeFriend builds a friend record in memory and leaves the
// database alone.
class PeopleFixture : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        storeAccount();
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    }

    void TearDown() override
    {
        // The manager is reset while the base fixture is still up, so the next test does not
        // inherit this database path.
        DBManager::resetForTesting();
        WebServiceFixture::TearDown();
    }

    void signInToService() { ASSERT_TRUE(webLogin()); }

    // Runs SQL on the per-user database through its queue, as the app's own tables do.
    static bool exec(const QString &sql, const QVariantList &args = {})
    {
        bool ok = false;
        DBManager::dbManagerDefault()->dbQueue()->inDatabase(
            [&](Database &db) { ok = db.executeUpdate(sql, args); });
        return ok;
    }

    static QList<QVariantList> rows(const QString &sql, const QVariantList &args = {})
    {
        QList<QVariantList> out;
        DBManager::dbManagerDefault()->dbQueue()->inDatabase([&](Database &db) {
            db.executeQuery(sql, args, [&](const Database::Row &row) {
                out.append(row);
                return true;
            });
        });
        return out;
    }

    static int count(const QString &table)
    {
        // value(0) yields an empty default when there is no row or column, so a query that returns
        // nothing counts as 0, just like an empty table.
        return rows(QStringLiteral("SELECT COUNT(*) FROM ") + table).value(0).value(0).toInt();
    }
};

#include "models/FriendInfo.h"

inline FriendInfoPtr makeFriend(const QString &id, const QString &phone, const QString &format1 = QString(),
    const QString &format2 = QString(), const QString &nickname = QString(),
    const QString &remark = QString(), bool isNew = false)
{
    auto profile = std::make_shared<UserBaseInfo>();
    profile->setVoxlinId(id);
    profile->setPhoneNum(phone);
    profile->setNickname(nickname);
    auto info = std::make_shared<FriendInfo>();
    info->setUserBaseInfo(profile);
    // The id is held by the profile and by the record itself, so both are given the same one.
    info->setVoxlinId(id);
    info->setPhoneNumFormat1(format1);
    info->setPhoneNumFormat2(format2);
    info->setRemark(remark);
    info->setIsNew(isNew);
    return info;
}
