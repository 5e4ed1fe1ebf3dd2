/*
 * Works out the name under which a member appears by falling through several sources: the group
 * nickname, the contact entry for the phone number, the friend list by id, the member's own
 * profile and at last a fixed word. The lookups go to shared singletons, and the phone branch also
 * writes the name it found back to the friend.
 */
#include "grouptalk/GroupMember.h"

#include "core/UserInfoManager.h"
#include "friends/FriendContactMapObj.h"
#include "friends/FriendList.h"
#include "models/ContactInfo.h"

namespace {

const QString kUnknownName = QStringLiteral("未知");

QString profileText(const UserBaseInfoPtr &profile, QString (UserBaseInfo::*field)() const)
{
    // A missing profile reads as an empty string, so callers need no null check of their own.
    return profile ? (profile.get()->*field)() : QString();
}

QString friendName(const FriendInfoPtr &info, const QString &phoneNum)
{
    const UserBaseInfoPtr profile = info->userBaseInfo();
    return FriendInfo::shortDisplayName(
        profileText(profile, &UserBaseInfo::nickname), info->remark(), phoneNum);
}

} // namespace

QString GroupMember::unknownName()
{
    return kUnknownName;
}

QString GroupMember::showName() const
{
    if (!m_groupNickName.isEmpty())
        return m_groupNickName;
    const QString phoneNum = profileText(m_userBaseInfo, &UserBaseInfo::phoneNum);
    QString name;
    if (const auto entry = FriendContactMapObj::instance()->getDataByPhoneNumber(phoneNum)) {
        const FriendInfoPtr friendInfo = entry->friendInfo();
        const auto contact = entry->contact();
        // A name set for the contact outranks the friend's remark and nickname. An entry with
        // neither such a contact nor a friend falls on to the id lookup.
        if (contact && contact->userHaveSetUserName()) {
            name = contact->name();
            if (friendInfo)
                friendInfo->setShowContactName(name);
            return name.isEmpty() ? kUnknownName : name;
        }
        if (friendInfo) {
            name = friendName(friendInfo, phoneNum);
            friendInfo->setShowContactName(name);
            return name.isEmpty() ? kUnknownName : name;
        }
    }
    const QString voxlinId = profileText(m_userBaseInfo, &UserBaseInfo::voxlinId);
    if (const FriendInfoPtr known
        = voxlinId.isEmpty() ? nullptr : FriendList::sharedInstance()->getFriendByVoxLinId(voxlinId)) {
        const UserBaseInfoPtr profile = known->userBaseInfo();
        name = friendName(known, profileText(profile, &UserBaseInfo::phoneNum));
    } else {
        name = profileText(m_userBaseInfo, &UserBaseInfo::nickname);
        // The check for a non-empty id keeps a member without one from matching an empty login id
        // and being shown as 我.
        if (name.isEmpty())
            name = m_userId == UserInfoManager::sharedInstance()->getLoginUserId() && !m_userId.isEmpty()
                ? QStringLiteral("我")
                : kUnknownName;
    }
    return name.isEmpty() ? kUnknownName : name;
}
