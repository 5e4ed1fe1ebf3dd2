#pragma once

#include <QString>

// The outcome a business-logic call hands to its completion: the server's "errno" and "content", or a
// transport failure (kApiTransportErrorCode with the calling layer's own text). Code 0 is success.
struct ApiError
{
    int code = 0;
    QString description;

    bool isSuccess() const { return code == 0; }
};

// The code of a request that did not go through or whose reply was not a web API reply.
constexpr int kApiTransportErrorCode = -10000;
