#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

#include "core/ApiError.h"
#include "friends/FriendDB.h"
#include "models/FriendInfo.h"

namespace platform {
class SerialQueue;
}

// The friend data layer: reads run on the caller's thread, writes and the deletion one after another on
// a serial queue of this instance (its thread starts with the first queued job). All SQL of all instances
// is serialised by the database queue. Dropping an instance waits for the jobs it queued.
class FriendBL
{
public:
    using Completion = std::function<void(const ApiError &error)>;

    FriendBL();
    ~FriendBL();
    FriendBL(const FriendBL &) = delete;
    FriendBL &operator=(const FriendBL &) = delete;

    QList<FriendInfoPtr> getALLFriendInfo() const;
    bool getFriendInfoIsExists(const QString &phoneNum) const;
    FriendInfoPtr getFriendByVoxLinId(const QString &voxlinId) const;
    FriendInfoPtr getFriendByPhoneNum(const QString &phoneNum) const;

    // Queued writes.
    void addListFriendsRecordPartProperties2(const QList<FriendInfoPtr> &friends);
    void updateAllNewFriends2Read();
    // Asks the service to delete the friend; on its consent ("errno" 0) the relation row is removed before
    // the completion runs, on the GUI thread, so the completion already sees the friend gone.
    void deleteFriendById(const QString &voxlinId, Completion block);

private:
    void enqueue(std::function<void()> job);

    FriendDB m_friendDB;
    QMutex m_queueLock;
    std::unique_ptr<platform::SerialQueue> m_queue;
};
