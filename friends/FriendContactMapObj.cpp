#include "friends/FriendContactMapObj.h"

FriendContactMapObj *FriendContactMapObj::instance()
{
    // Made once, under the runtime's own lock for function statics.
    static FriendContactMapObj *cache = new FriendContactMapObj;
    return cache;
}

PhoneNumber2FriendInfoContactInfoPtr FriendContactMapObj::getDataByPhoneNumber(
    const QString &phoneNumber) const
{
    if (phoneNumber.isEmpty())
        return nullptr;
    QMutexLocker lock(&m_lock);
    return m_mapDataDic.value(phoneNumber);
}

void FriendContactMapObj::setData(
    const PhoneNumber2FriendInfoContactInfoPtr &data, const QString &phoneNumber)
{
    if (phoneNumber.isEmpty())
        return;
    QMutexLocker lock(&m_lock);
    m_mapDataDic.insert(phoneNumber, data);
}

void FriendContactMapObj::clearMemoryData()
{
    QMutexLocker lock(&m_lock);
    m_mapDataDic.clear();
}

int FriendContactMapObj::count() const
{
    QMutexLocker lock(&m_lock);
    return int(m_mapDataDic.size());
}
