#pragma once

#include <QString>
#include <QVariantMap>

#include <utility>

// The outcome a business-logic call hands to its completion: the server's "errno" and "content", or a
// transport failure (kApiTransportErrorCode with the calling layer's own text). Code 0 is success.
struct ApiError
{
    ApiError() = default;
    ApiError(int code, QString description = QString(), QVariantMap reply = QVariantMap())
        : code(code)
        , description(std::move(description))
        , reply(std::move(reply))
    {
    }

    int code = 0;
    QString description;
    // The whole reply, for the requests whose callers read more than the code.
    QVariantMap reply;

    bool isSuccess() const { return code == 0; }
};

// The code of a request that did not go through or whose reply was not a web API reply.
constexpr int kApiTransportErrorCode = -10000;
