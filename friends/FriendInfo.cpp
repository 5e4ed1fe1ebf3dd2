#include "friends/FriendInfo.h"

#include "contacts/ContactInfo.h"
#include "friends/FriendContactMapObj.h"

QString FriendInfo::shortDisplayName(const QString &nickname, const QString &remark, const QString &phoneNum)
{
    if (!nickname.isEmpty())
        return nickname;
    if (!remark.isEmpty())
        return remark;
    return phoneNum;
}

void FriendInfo::setShowName()
{
    const UserBaseInfoPtr profile = userBaseInfo();
    const QString phoneNum = profile ? profile->phoneNum() : QString();
    // A name the user typed into the address book wins over the one the friend chose; a name the
    // address book made up (from a number or the organisation) does not.
    if (const auto pair = FriendContactMapObj::instance()->getDataByPhoneNumber(phoneNum)) {
        if (const auto contact = pair->contact()) {
            const QString contactName = contact->name();
            if (!contactName.isEmpty() && contact->userHaveSetUserName()) {
                setShowContactName(contactName);
                return;
            }
        }
    }
    setShowContactName(shortDisplayName(profile ? profile->nickname() : QString(), remark(), phoneNum));
}
