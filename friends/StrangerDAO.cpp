/*
 * Asks the service for the user id of a number and passes the outcome to the block before the
 * method returns.
 */
#include "friends/StrangerDAO.h"

#include "core/WebApi.h"
#include "core/WebApiEndpoints.h"

const QString kServerBusyText = QStringLiteral("服务器忙，请稍后再试！");

void StrangerDAO::getStrangerIDByPhoneNum(const QString &phoneNum, const Completion &block) const
{
    QString reply;
    if (!checkMobile(phoneNum, &reply)) {
        if (block)
            block(QString(), ApiError { kApiTransportErrorCode, kServerBusyText });
        return;
    }
    const QVariantMap answer = parseApiReply(reply).value_or(QVariantMap());
    // Tells a real errno of 0 from a missing or non-numeric one, which toInt also turns into 0.
    bool isNumber = false;
    const int code = answer.value(QStringLiteral("errno")).toInt(&isNumber);
    QString userId;
    // The id may come as text or as a JSON number.
    if (isNumber && code == 0)
        userId = answer.value(QStringLiteral("userid")).toString();
    if (block)
        block(userId.isEmpty() ? QString() : userId, std::nullopt);
}
