/*
 * Turns upload calls into queued multipart requests on one process-wide client. The public methods
 * check the URL and, where there is one, the field name, then pass queueUpload() a callback that
 * adds the form fields. queueUpload() holds m_lock while it checks for a duplicate, creates the
 * request with its job record, fills it and queues it. The lock, the queue and the job records are
 * shared with the base class.
 */
#include "core/HttpUpLoadClass.h"

#include "core/HttpBaseClass.h"

#include "core/WebApi.h"

#include <mutex>

namespace {

// Key of the URL in the info map: read by uploadFileWithFilePathForKeyRequestinfo(), written by
// uploadFileWithFilePathForKeyUrl().
const QString kRequestString = QStringLiteral("WebApiRequestString");
// Uploads send their whole body at once; the time-out counts from the last byte moved.
constexpr int kUploadSeconds = 60;

} // namespace

namespace {
// Lives for the whole process, like the screens that upload through it.
std::mutex g_uploadInstanceMutex;
HttpUpLoadClass *g_uploadInstance = nullptr;
} // namespace

HttpUpLoadClass *HttpUpLoadClass::sharedUpLoadInstance()
{
    // Holds off a second thread during the first call, so that only one client is created.
    std::lock_guard lock(g_uploadInstanceMutex);
    if (!g_uploadInstance)
        g_uploadInstance = new HttpUpLoadClass;
    return g_uploadInstance;
}

void HttpUpLoadClass::resetForTesting()
{
    HttpUpLoadClass *old = nullptr;
    {
        std::lock_guard lock(g_uploadInstanceMutex);
        // The pointer is taken out under the mutex and deleted after it is released, so the mutex
        // is not held while the client shuts down. The next sharedUpLoadInstance() creates a new
        // client; pointers handed out before are invalid.
        std::swap(old, g_uploadInstance);
    }
    delete old;
}

std::shared_ptr<FormDataRequest> HttpUpLoadClass::getRequestWithInfo(
    const QVariantMap &info, HttpUpLoadClassDelegate *delegate, const QString &requestStr)
{
    auto request = std::make_shared<FormDataRequest>(requestStr);
    request->setTimeOutMs(webApiTimeoutMs(kUploadSeconds));
    // The job record exists before the request is queued, so it can be found as soon as the
    // request runs.
    addJob(request, info, delegate);
    return request;
}

int HttpUpLoadClass::queueUpload(const QString &url, const QVariantMap &info, const QString &uniqueKey,
    HttpUpLoadClassDelegate *delegate, const std::function<void(FormDataRequest &)> &fill)
{
    // One lock over the check, the new record and the queueing: a cancelAllRequest from another thread
    // cannot slip between them and leave a record whose request never runs.
    std::lock_guard lock(m_lock);
    // Both refusals come before getRequestWithInfo(), so an answer of -1 leaves no job record
    // behind.
    if (!hasQueue() || CanFindRequesykeyInJobsByKey(uniqueKey))
        return -1;
    const auto request = getRequestWithInfo(info, delegate, url);
    // The fields must be complete before enqueue(), after which the worker may start the request.
    // The callback runs within this call, so the callers' lambdas can capture their arguments by
    // reference.
    fill(*request);
    enqueue(request);
    // The lock is still held, so the record added above is still there to give its id.
    return CanFindRequesykeyInJobsByObject(request.get())->fileId;
}

int HttpUpLoadClass::uploadWithRequestInfo(
    const QVariantMap &info, const QString &requestString, HttpUpLoadClassDelegate *delegate)
{
    if (requestString.isEmpty())
        return -1;
    // No fields are added here; the duplicate check uses the key found in the info.
    return queueUpload(
        requestString, info, info.value(kRequestKey).toString(), delegate, [](FormDataRequest &) {});
}

int HttpUpLoadClass::uploadFileWithFilePathForKeyRequestinfo(
    const QString &path, const QString &formKey, const QVariantMap &info, HttpUpLoadClassDelegate *delegate)
{
    const QString url = info.value(kRequestString).toString();
    if (url.isEmpty() || formKey.isEmpty())
        return -1;
    return queueUpload(url, info, info.value(kRequestKey).toString(), delegate,
        [&](FormDataRequest &r) { r.addFile(path, formKey); });
}

int HttpUpLoadClass::uploadFile(const QString &path, const QString &formKey, const QVariantMap &info,
    HttpUpLoadClassDelegate *delegate, const QString &requestStr)
{
    if (requestStr.isEmpty() || formKey.isEmpty())
        return -1;
    return queueUpload(
        requestStr, info, QString(), delegate, [&](FormDataRequest &r) { r.addFile(path, formKey); });
}

int HttpUpLoadClass::uploadFileWithFilePathForKeyUrl(const QString &path, const QString &formKey,
    const QString &url, const QVariantMap &info, HttpUpLoadClassDelegate *delegate)
{
    if (url.isEmpty() || formKey.isEmpty())
        return -1;
    QVariantMap keyed = info;
    // The path is stored as the job's key as well as passed for the check, so a second call can
    // find this job. insert() replaces values the caller had under these two keys.
    keyed.insert(kRequestKey, path);
    keyed.insert(kRequestString, url);
    return queueUpload(url, keyed, path, delegate, [&](FormDataRequest &r) { r.addFile(path, formKey); });
}

int HttpUpLoadClass::uploadDataForKeyUrlRequestinfo(const QByteArray &data, const QString &formKey,
    const QString &url, const QVariantMap &info, HttpUpLoadClassDelegate *delegate)
{
    if (url.isEmpty() || formKey.isEmpty())
        return -1;
    return queueUpload(url, info, QString(), delegate, [&](FormDataRequest &r) { r.addData(data, formKey); });
}

int HttpUpLoadClass::uploadDataFileName(const QByteArray &data, const QString &fileName,
    const QString &formKey, const QString &url, const QVariantMap &postData, const QVariantMap &info,
    HttpUpLoadClassDelegate *delegate)
{
    if (url.isEmpty() || formKey.isEmpty())
        return -1;
    return queueUpload(url, info, QString(), delegate, [&](FormDataRequest &r) {
        // Values go in as text, in key order: {"b": 2, "a": 1} adds a as "1", then b as "2". A
        // value with no text form, such as a map, becomes an empty string.
        for (auto it = postData.begin(); it != postData.end(); ++it)
            r.addPostValue(it.value().toString(), it.key());
        r.addData(data, fileName, QString(), formKey);
    });
}

int HttpUpLoadClass::uploadDataForKeyUrlPostData(const QByteArray &data, const QString &formKey,
    const QString &url, const QVariantMap &postData, const QVariantMap &info,
    HttpUpLoadClassDelegate *delegate)
{
    if (url.isEmpty() || formKey.isEmpty())
        return -1;
    return queueUpload(url, info, QString(), delegate, [&](FormDataRequest &r) {
        for (auto it = postData.begin(); it != postData.end(); ++it)
            r.addPostValue(it.value().toString(), it.key());
        // The data follows the form values, as in uploadDataFileName(), but no file name is
        // passed.
        r.addData(data, formKey);
    });
}
