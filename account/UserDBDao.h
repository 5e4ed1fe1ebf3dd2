#pragma once

#include <QString>
#include <QStringList>

#include "core/BaseDB.h"
#include "models/UserBaseInfo.h"

class DatabaseResultSet;

// The profile cache, table UserBaseInfo: one row per user id, shared with the friend store.
class UserDBDao : public BaseDB
{
public:
    UserBaseInfoPtr getLocalUserInfofoByVoxLinId(const QString &voxlinId) const;
    // Writes the whole profile; nothing without a profile, an id or a phone number.
    bool updateBaseInfo(const UserBaseInfoPtr &profile) const;
    // Avatar URLs by id, in one transaction (a row is made when none exists).
    bool updateUserImageForGroup(
        const QString &smallUrl, const QString &largeUrl, const QString &voxlinId) const;
    // The i-th URLs for the i-th id (empty where a list is shorter); empty ids are skipped.
    bool updateUserImageForGroupArray(
        const QStringList &smallUrls, const QStringList &largeUrls, const QStringList &voxlinIds) const;

    // Absent texts become "", except the id and the phone number.
    static void checkUserInfoValid(const UserBaseInfoPtr &profile);
};
