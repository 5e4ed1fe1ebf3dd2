/*
 * Asks the web service about one call and hands the block either the parsed reply or a single
 * general failure.
 */
#include "grouptalk/P2PDAO.h"

#include "core/WebApi.h"
#include "grouptalk/GroupTalkDAO.h"

void P2PDAO::judgeEnableP2P2GroupChatInDao(const QString &userId, const QString &requestType,
    const QString &callId, const std::function<void(const ApiError &error)> &block) const
{
    QString text;
    const bool ok
        = apiGetWithRetryAndFallback(webBaseUrl() + QStringLiteral("/cluster/get_userversion.php?userid=")
                + percent_encode_value(userId) + QStringLiteral("&type=") + percent_encode_value(requestType)
                + QStringLiteral("&callid=") + percent_encode_value(callId),
            &text);
    std::optional<QVariantMap> reply;
    // The length is checked first, so an oversized reply is neither validated nor parsed.
    if (ok && text.size() <= GroupTalkDAO::kMaxReplyChars && isApiResponseValid(text))
        reply = parseApiReply(text);
    bool numeric = false;
    // toInt yields 0 for a missing or non-numeric errno, so only numeric keeps that from passing
    // as success.
    const int code = reply ? reply->value(QStringLiteral("errno")).toInt(&numeric) : -1;
    if (!block)
        return;
    if (reply && numeric && code == 0)
        block(ApiError { 0, QString(), *reply });
    else
        block(group_request_failure());
}
