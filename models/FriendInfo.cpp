/*
 * Picks the first non-empty text; one holding only spaces counts as non-empty.
 */
#include "models/FriendInfo.h"

QString FriendInfo::shortDisplayName(const QString &nickname, const QString &remark, const QString &phoneNum)
{
    if (!nickname.isEmpty())
        return nickname;
    if (!remark.isEmpty())
        return remark;
    return phoneNum;
}
