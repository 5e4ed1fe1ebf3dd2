#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include "models/PhoneNumber2FriendInfoContactInfo.h"

// The number cache: per number text, the address-book person and the friend it leads to. One per process;
// the friend roster fills it when it links friends to contacts. Keys are exact text; a later store under
// the same text replaces the earlier pair.
class FriendContactMapObj
{
public:
    static FriendContactMapObj *instance();

    // Nothing for an empty or absent number.
    PhoneNumber2FriendInfoContactInfoPtr getDataByPhoneNumber(const QString &phoneNumber) const;
    // Ignores an empty or absent number.
    void setData(const PhoneNumber2FriendInfoContactInfoPtr &data, const QString &phoneNumber);
    void clearMemoryData();
    int count() const;

    // Sets the friend's display name: the address-book name of the friend's number when the user typed
    // one, else FriendInfo::shortDisplayName.
    void applyShowName(FriendInfo &info) const;

private:
    FriendContactMapObj() = default;

    mutable QMutex m_lock;
    QHash<QString, PhoneNumber2FriendInfoContactInfoPtr> m_mapDataDic;
};
