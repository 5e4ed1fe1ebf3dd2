#pragma once

#include <QString>

class HttpRequest;

// The receiver of an upload's or a download's end and of download progress, always on the
// user-interface thread. Every operation is optional.
class HttpUpLoadClassDelegate
{
public:
    virtual ~HttpUpLoadClassDelegate() = default;
    virtual void requestFailed(HttpRequest *request) { }
    // The request's responseString() holds the reply.
    virtual void requestFinished(HttpRequest *request) { }
    // fraction from 0 to 1 of the download with this key.
    virtual void setProgress(double fraction, const QString &key) { }
};
