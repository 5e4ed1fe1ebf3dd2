#pragma once

#include <QString>

#include <functional>

#include "core/ApiError.h"

// The friend calls to the web API. Synchronous on the calling thread.
class FriendDao
{
public:
    using Completion = std::function<void(const ApiError &error)>;

    // Deletes the friend relation at the service. The completion gets the server's "errno" and "content",
    // or kApiTransportErrorCode with "网络连接异常，请检查您的网络。" when the request failed or the reply
    // was not a web API reply.
    void deleteFriendById(const QString &voxlinId, const Completion &block) const;
};

// The text of a friend call that did not go through.
extern const QString kFriendNetworkErrorText;
