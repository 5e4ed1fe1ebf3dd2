#pragma once

#include <QString>

#include <functional>

#include "core/ApiError.h"

// Whether a two-party call may become a group call. Synchronous; every failure, a refusal included,
// is -10000.
class P2PDAO
{
public:
    void judgeEnableP2P2GroupChatInDao(const QString &userId, const QString &requestType,
        const QString &callId, const std::function<void(const ApiError &error)> &block) const;
};
