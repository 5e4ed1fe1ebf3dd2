#include "friends/FriendBL.h"

#include "friends/FriendDao.h"
#include "platform/Dispatch.h"
#include "platform/SessionScope.h"

FriendBL::FriendBL() = default;

FriendBL::~FriendBL() = default;

void FriendBL::enqueue(std::function<void()> job)
{
    QMutexLocker lock(&m_queueLock);
    // Most instances only read; their thread would never be used.
    if (!m_queue)
        m_queue = std::make_unique<platform::SerialQueue>(QStringLiteral("voxlin.friendBL"));
    m_queue->async(std::move(job));
}

QList<FriendInfoPtr> FriendBL::getALLFriendInfo() const
{
    return m_friendDB.getALLFriendInfo();
}

bool FriendBL::getFriendInfoIsExists(const QString &phoneNum) const
{
    return m_friendDB.getFriendInfoIsExists(phoneNum);
}

FriendInfoPtr FriendBL::getFriendByVoxLinId(const QString &voxlinId) const
{
    return m_friendDB.getFriendByVoxLinId(voxlinId);
}

FriendInfoPtr FriendBL::getFriendByPhoneNum(const QString &phoneNum) const
{
    return m_friendDB.getFriendByPhoneNum(phoneNum);
}

void FriendBL::addListFriendsRecordPartProperties2(const QList<FriendInfoPtr> &friends)
{
    if (friends.isEmpty())
        return;
    // The jobs hold no reference to this instance: FriendDB keeps no state of its own.
    enqueue([friends] { FriendDB().addListFriendsRecordPartProperties2(friends); });
}

void FriendBL::updateAllNewFriends2Read()
{
    enqueue([] { FriendDB().updateAllNewFriends2Read(); });
}

void FriendBL::deleteFriendById(const QString &voxlinId, Completion block)
{
    enqueue([voxlinId, block = std::move(block)] {
        FriendDao().deleteFriendById(voxlinId, [&](const ApiError &error) {
            // The database in place after a session's end is the next account's.
            if (error.isSuccess() && platform::SessionScope::requestStillOpen())
                FriendDB().deleteFriendInfoById(voxlinId);
            if (block)
                platform::SessionScope::answerOnGuiThread([block, error] { block(error); });
        });
    });
}
