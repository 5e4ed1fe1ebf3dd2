// Call-record grouping and the memory of pushed messages.
#include "core/UserInfoManager.h"

#include <QMutex>
#include <QMutexLocker>

#include "core/CallGroupingSource.h"
#include "core/CommonHelpers.h"

namespace {

// A group-id request reads the counter and the group's first number and then writes both; a pushed
// id is tested and then appended. Either, run twice at once, would hand out one group twice or keep
// one id twice, so each runs whole under this lock.
QMutex g_callsMutex;

const QString kGroupId = QStringLiteral("callRecordGroupID");
const QString kGroupNumber = QStringLiteral("callRecordNumber");
const QString kMissedIncoming = QStringLiteral("CurrentCallIfSuc");
const QString kPushedIds = QStringLiteral("__saveIDToArray__");
constexpr int kMaxPushedIds = 99;

} // namespace

int UserInfoManager::getCallRecordGroupID(const QString &rawNumber)
{
    if (rawNumber.isEmpty())
        return 0;
    const QString number = without_china_prefix(rawNumber);
    QMutexLocker lock(&g_callsMutex);

    const int last = integer(kGroupId);
    auto startGroup = [&](int groupId) {
        setDefaultsValue(kGroupNumber, number, false);
        setInt(kGroupId, groupId);
        return groupId;
    };
    if (last == 0)
        return startGroup(1);

    const QString lastNumber = string(kGroupNumber);
    const auto source = CallGroupingSource::instance();
    const bool friendMatch = source->friendNumbersFor(lastNumber).contains(number);
    const bool newestMissed = source->getLastCallSec();
    const bool currentMissed = boolean(kMissedIncoming);
    const bool sameKind = newestMissed == currentMissed;
    qDebug("lastSec:%d,currentSec:%d,BOOL:%hhd", int(newestMissed), int(currentMissed), char(sameKind));

    // However long ago the group's last call was: a callee called again days later still continues it.
    if (sameKind && (number == lastNumber || friendMatch))
        return last;
    return startGroup(last + 1);
}

void UserInfoManager::setCurrentCallIfSuc(bool missedIncoming)
{
    setDefaultsValue(kMissedIncoming, missedIncoming, false);
}
bool UserInfoManager::getCurrentCallIfSuc() const
{
    return boolean(kMissedIncoming);
}
void UserInfoManager::setCallType(int type)
{
    setDefaultsValue(QStringLiteral("CallTypeNumber"), type, false);
}

bool UserInfoManager::saveIDToArray(const QString &messageId)
{
    if (messageId.isEmpty())
        return false;
    QMutexLocker lock(&g_callsMutex);
    QStringList ids = defaultsValue(kPushedIds).toStringList();
    if (ids.contains(messageId))
        return false;
    ids.append(messageId);
    while (ids.size() > kMaxPushedIds)
        ids.removeFirst();
    setDefaultsValue(kPushedIds, ids);
    return true;
}

bool UserInfoManager::isSavedCurrentID(const QString &messageId) const
{
    if (messageId.isEmpty())
        return false;
    QMutexLocker lock(&g_callsMutex);
    return defaultsValue(kPushedIds).toStringList().contains(messageId);
}

void UserInfoManager::saveReceiveMessageID(const QString &id)
{
    if (!id.isEmpty())
        setString(QStringLiteral("__tmpReceiveMessageID__"), id);
}

QString UserInfoManager::getReceiveMessageID() const
{
    return string(QStringLiteral("__tmpReceiveMessageID__"));
}

void UserInfoManager::saveinComingCallID(const QString &id)
{
    if (!id.isEmpty())
        setString(QStringLiteral("__tmpIncomingCallID__"), id);
}

QString UserInfoManager::getSavingComingCallID() const
{
    return string(QStringLiteral("__tmpIncomingCallID__"));
}
void UserInfoManager::saveCallerNum(const QString &number)
{
    setString(QStringLiteral("dialNum"), number);
}
QString UserInfoManager::getCallerNum() const
{
    return string(QStringLiteral("dialNum"));
}

void UserInfoManager::saveRetryVoxLinId(const QString &id)
{
    if (!id.isEmpty())
        setString(QStringLiteral("voxLinRetry"), id);
}

QString UserInfoManager::getRetryVoxLinId() const
{
    return string(QStringLiteral("voxLinRetry"));
}
