#pragma once

#include <QByteArray>
#include <QVariantMap>

#include "core/FormDataRequest.h"
#include "core/HttpBaseClass.h"

// The one upload client of the process: multipart form POSTs carrying the login headers, queued one
// at a time. Each upload answers its job id, or -1 when nothing was queued (no URL or field name, a
// job with the same key already queued, or the queue released by cancelAllRequest). An upload whose
// reply says the token expired ("errno" 101) is sent once more after a web login; when that cannot
// be done, its receiver hears requestFailed.
class HttpUpLoadClass : public HttpBaseClass
{
public:
    static HttpUpLoadClass *sharedUpLoadInstance();
    // A new client with a new queue (one released by cancelAllRequest stays released otherwise).
    static void resetForTesting();

    int uploadWithRequestInfo(
        const QVariantMap &info, const QString &requestString, HttpUpLoadClassDelegate *delegate);
    // The URL is the info's "WebApiRequestString".
    int uploadFileWithFilePathForKeyRequestinfo(const QString &path, const QString &formKey,
        const QVariantMap &info, HttpUpLoadClassDelegate *delegate);
    // A prepared request with a job record, not yet queued.
    std::shared_ptr<FormDataRequest> getRequestWithInfo(
        const QVariantMap &info, HttpUpLoadClassDelegate *delegate, const QString &requestStr);
    int uploadFile(const QString &path, const QString &formKey, const QVariantMap &info,
        HttpUpLoadClassDelegate *delegate, const QString &requestStr);
    // Keyed by the path: a second upload of the same path while the first is queued answers -1.
    int uploadFileWithFilePathForKeyUrl(const QString &path, const QString &formKey, const QString &url,
        const QVariantMap &info, HttpUpLoadClassDelegate *delegate);
    int uploadDataForKeyUrlRequestinfo(const QByteArray &data, const QString &formKey, const QString &url,
        const QVariantMap &info, HttpUpLoadClassDelegate *delegate);
    // The avatar upload: postData entries as form values, the data as a file field with no content type.
    int uploadDataFileName(const QByteArray &data, const QString &fileName, const QString &formKey,
        const QString &url, const QVariantMap &postData, const QVariantMap &info,
        HttpUpLoadClassDelegate *delegate);
    int uploadDataForKeyUrlPostData(const QByteArray &data, const QString &formKey, const QString &url,
        const QVariantMap &postData, const QVariantMap &info, HttpUpLoadClassDelegate *delegate);

private:
    HttpUpLoadClass() = default;
    // Prepares a request under the lock (refusing a duplicate key when one is given), lets fill add
    // its fields, and queues it.
    int queueUpload(const QString &url, const QVariantMap &info, const QString &uniqueKey,
        HttpUpLoadClassDelegate *delegate, const std::function<void(FormDataRequest &)> &fill);
};
