#pragma once

#include <QVariantMap>

#include <memory>

#include "core/HttpRequest.h"
#include "core/HttpUpLoadClassDelegate.h"

// One queued upload: the request, the caller's information (also the request's user information),
// its job id and the caller's receiver (not owned).
struct WebApiJob
{
    std::shared_ptr<HttpRequest> requestObject;
    QVariantMap requestinfo;
    int fileId = 0;
    HttpUpLoadClassDelegate *delegate = nullptr;
};
