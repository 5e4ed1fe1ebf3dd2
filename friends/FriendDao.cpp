/*
 * Sends a friend deletion to the web service and hands the outcome to the completion before
 * returning. The result starts as a transport failure and is replaced once a reply has come in.
 */
#include "friends/FriendDao.h"

#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"

const QString kFriendNetworkErrorText = QStringLiteral("网络连接异常，请检查您的网络。");

void FriendDao::deleteFriendById(const QString &voxlinId, const Completion &block) const
{
    QString reply;
    ApiError error { kApiTransportErrorCode, kFriendNetworkErrorText };
    if (deleteFriend(voxlinId, &reply)) {
        // An unparsable reply becomes an empty map, whose absent "errno" then fails the number
        // test below.
        const QVariantMap answer = parseApiReply(reply).value_or(QVariantMap());
        bool isNumber = false;
        const int code = answer.value(QStringLiteral("errno")).toInt(&isNumber);
        // A reply whose "errno" is not a number cannot count as the server's consent.
        error = isNumber ? ApiError { code, answer.value(QStringLiteral("content")).toString() }
                         : ApiError { kApiTransportErrorCode, kFriendNetworkErrorText };
    }
    // Calling an empty std::function throws, so a missing completion is skipped.
    if (block)
        block(error);
}
