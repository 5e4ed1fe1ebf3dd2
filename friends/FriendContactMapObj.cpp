#include "friends/FriendContactMapObj.h"

#include "friends/FriendList.h"
#include "models/ContactInfo.h"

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

void FriendContactMapObj::applyShowName(FriendInfo &info) const
{
    const UserBaseInfoPtr profile = info.userBaseInfo();
    const QString phoneNum = profile ? profile->phoneNum() : QString();
    // A name the user typed into the address book wins over the one the friend chose; a name the
    // address book made up (from a number or the organisation) does not.
    std::shared_ptr<ContactInfo> contact;
    if (const auto pair = getDataByPhoneNumber(phoneNum))
        contact = pair->contact();
    // The links are made again after every sign-in, once the roster, the book and the service's answer
    // are in; a friend not linked yet is named by the book's person holding the number all the same.
    if (!contact && !phoneNum.isEmpty())
        contact = RosterAddressBook::instance().contactByNumber(phoneNum);
    if (contact) {
        const QString contactName = contact->name();
        if (!contactName.isEmpty() && contact->userHaveSetUserName()) {
            info.setShowContactName(contactName);
            return;
        }
    }
    info.setShowContactName(
        FriendInfo::shortDisplayName(profile ? profile->nickname() : QString(), info.remark(), phoneNum));
}
