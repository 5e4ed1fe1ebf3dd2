#include "calls/CallPeerLookups.h"

#include <QMutex>

namespace {

QMutex g_mutex;

CallPeerLookups &installed()
{
    static CallPeerLookups lookups;
    return lookups;
}

} // namespace

CallPeerLookups CallPeerLookups::current()
{
    QMutexLocker lock(&g_mutex);
    return installed();
}

void CallPeerLookups::update(const std::function<void(CallPeerLookups &)> &change)
{
    QMutexLocker lock(&g_mutex);
    change(installed());
}

QString CallPeerLookups::contactNameByNumber(const QString &number)
{
    const auto lookup = current().nameByPhoneNumber;
    const QString name = lookup ? lookup(number) : QString();
    return name.isNull() ? QString(QLatin1String("")) : name;
}

QPixmap CallPeerLookups::contactPhotoByNumber(const QString &number)
{
    const auto lookup = current().bigImageByNumber;
    return lookup ? lookup(number) : QPixmap();
}

FriendInfoPtr CallPeerLookups::friendByVoxLinId(const QString &voxlinId)
{
    const auto lookup = current().rosterFriendByVoxLinId;
    return lookup && !voxlinId.isEmpty() ? lookup(voxlinId) : nullptr;
}

FriendInfoPtr CallPeerLookups::friendByPhoneNum(const QString &phoneNum)
{
    const auto lookup = current().rosterFriendByPhoneNum;
    return lookup && !phoneNum.isEmpty() ? lookup(phoneNum) : nullptr;
}

FriendInfoPtr CallPeerLookups::storedFriend(const QString &voxlinId)
{
    const auto lookup = current().storedFriendByVoxLinId;
    return lookup && !voxlinId.isEmpty() ? lookup(voxlinId) : nullptr;
}

PhoneNumber2FriendInfoContactInfoPtr CallPeerLookups::numberCache(const QString &phoneNum)
{
    const auto lookup = current().numberCacheEntry;
    return lookup && !phoneNum.isEmpty() ? lookup(phoneNum) : nullptr;
}

FriendOfFriendPtr CallPeerLookups::friendOfFriend(const QString &voxlinId)
{
    const auto lookup = current().friendOfFriendById;
    return lookup && !voxlinId.isEmpty() ? lookup(voxlinId) : nullptr;
}

void CallPeerLookups::rememberStranger(const QString &voxlinId, const QString &phoneNum)
{
    if (const auto store = current().saveStranger)
        store(voxlinId, phoneNum);
}

QString CallPeerLookups::strangerId(const QString &phoneNum)
{
    const auto lookup = current().strangerIdByNumber;
    const QString id = lookup ? lookup(phoneNum) : QString();
    return id.isNull() ? QString(QLatin1String("")) : id;
}

QString CallPeerLookups::groupNameSetByUser(const QString &groupId)
{
    const auto lookup = current().userSetGroupName;
    return lookup && !groupId.isEmpty() ? lookup(groupId) : QString();
}
