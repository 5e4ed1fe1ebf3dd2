#include "grouptalk/GroupCallEntries.h"

#include <QMutex>

#include "core/MyLog.h"
#include "core/UserInfoManager.h"

namespace {

QMutex recordLock;
GroupCallEntries::StartedCall recorded;

GroupCallEntries makeDefaults()
{
    GroupCallEntries e;
    e.isCanJoinChatWithMeetID
        = [](const QString &meetId) { return UserInfoManager::sharedInstance()->isCannJoinByMeetID(meetId); };
    e.startGroupChatWithCaller = [](const QString &caller, const QString &groupId, const QString &sessionId,
                                     int callDir, const QStringList &users, bool) {
        {
            QMutexLocker lock(&recordLock);
            recorded = { caller, groupId, sessionId, callDir, users };
        }
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("group call %1 of group %2 asked (direction %3)")
                                                 .arg(sessionId, groupId)
                                                 .arg(callDir));
    };
    return e;
}

} // namespace

GroupCallEntries &GroupCallEntries::instance()
{
    static GroupCallEntries entries = makeDefaults();
    return entries;
}

GroupCallEntries::StartedCall GroupCallEntries::lastRecordedStart()
{
    QMutexLocker lock(&recordLock);
    return recorded;
}
