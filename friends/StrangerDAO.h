#pragma once

#include <QString>

#include <functional>
#include <optional>

#include "core/ApiError.h"

// The service's lookup of a registered number. Synchronous on the calling thread.
class StrangerDAO
{
public:
    // userId is null when the service knows no user for the number or the lookup failed; error is set
    // (kApiTransportErrorCode, "服务器忙，请稍后再试！") only when the request failed or the reply was
    // not a web API reply.
    using Completion = std::function<void(const QString &userId, const std::optional<ApiError> &error)>;

    void getStrangerIDByPhoneNum(const QString &phoneNum, const Completion &block) const;
};

// The text of a call that did not go through.
extern const QString kServerBusyText;
