#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "models/LockedRecord.h"
#include "models/UserBaseInfo.h"

struct FriendInfoFields
{
    UserBaseInfoPtr userBaseInfo;
    QString voxlinId = QString(QLatin1String(""));
    QString phoneNumFormat1 = QString(QLatin1String(""));
    QString phoneNumFormat2 = QString(QLatin1String(""));
    QString remark;
    bool isNew = false;
    QString showContactName;
    std::optional<int> online; // absent counts as offline
};

// One friend: a profile plus the number forms the server matched and the friend list's state. Shared by
// the roster, the number cache and the screens; a change through one holder is seen by all. Its display
// name is set by the number cache (FriendContactMapObj::applyShowName), which knows the address book.
class FriendInfo : public LockedRecord<FriendInfoFields>
{
public:
    using Fields = FriendInfoFields;

    UserBaseInfoPtr userBaseInfo() const { return get(&Fields::userBaseInfo); }
    void setUserBaseInfo(const UserBaseInfoPtr &v) { set(&Fields::userBaseInfo, v); }
    QString voxlinId() const { return get(&Fields::voxlinId); }
    void setVoxlinId(const QString &v) { set(&Fields::voxlinId, v); }
    QString phoneNumFormat1() const { return get(&Fields::phoneNumFormat1); }
    void setPhoneNumFormat1(const QString &v) { set(&Fields::phoneNumFormat1, v); }
    QString phoneNumFormat2() const { return get(&Fields::phoneNumFormat2); }
    void setPhoneNumFormat2(const QString &v) { set(&Fields::phoneNumFormat2, v); }
    QString remark() const { return get(&Fields::remark); }
    void setRemark(const QString &v) { set(&Fields::remark, v); }
    bool isNew() const { return get(&Fields::isNew); }
    void setIsNew(bool v) { set(&Fields::isNew, v); }
    QString showContactName() const { return get(&Fields::showContactName); }
    void setShowContactName(const QString &v) { set(&Fields::showContactName, v); }
    std::optional<int> online() const { return get(&Fields::online); }
    void setOnline(std::optional<int> v) { set(&Fields::online, v); }
    // Absent counts as 0.
    bool isOnline() const { return online().value_or(0) != 0; }

    // Nickname if not empty, else remark if not empty, else the phone number (even when empty).
    static QString shortDisplayName(const QString &nickname, const QString &remark, const QString &phoneNum);
};

using FriendInfoPtr = std::shared_ptr<FriendInfo>;
