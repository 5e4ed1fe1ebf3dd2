/*
 * Keeps a record for each queued upload and follows it to its reported end. addJob stores the
 * record and enqueue hands the request to the queue, whose callbacks requestFinished and
 * requestFailed look the record up and report through endJob. A reply saying that the token
 * expired takes a detour: the token is renewed on a worker and the form is sent again under the
 * same record. A request without a record counts as cancelled, so its end goes nowhere. The list,
 * the counter and the queue pointer share one recursive lock.
 */
#include "core/HttpBaseClass.h"

#include "core/FormDataRequest.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "platform/Dispatch.h"

HttpBaseClass::HttpBaseClass()
    : m_netWorkQueue(newTransferQueue())
{
}

HttpBaseClass::~HttpBaseClass()
{
    // Queued requests hold this object as their delegate, so they must be cut off before its
    // members go.
    cancelAllRequest();
}

std::unique_ptr<HttpRequestQueue> HttpBaseClass::newTransferQueue()
{
    auto queue = std::make_unique<HttpRequestQueue>();
    queue->reset();
    queue->setShouldCancelAllRequestsOnFailure(false);
    queue->go();
    return queue;
}

void HttpBaseClass::addLoginHeaders(HttpRequest &request)
{
    const auto *store = UserInfoManager::sharedInstance();
    request.addRequestHeader("X-API-TOKEN", store->getLoginToken().toUtf8());
    request.addRequestHeader("X-API-USERID", store->getLoginUserId().toUtf8());
}

int HttpBaseClass::addJob(
    const std::shared_ptr<HttpRequest> &request, const QVariantMap &info, HttpUpLoadClassDelegate *delegate)
{
    addLoginHeaders(*request);
    // The same information sits on the request and in the job: cancelCurrentDownLoad searches the
    // queue's requests by it, the key lookups search the job records.
    request->setUserInfo(info);
    request->setDelegate(this);
    std::lock_guard lock(m_lock);
    auto job = std::make_shared<WebApiJob>();
    job->requestObject = request;
    job->requestinfo = info;
    // Counting up first makes 1 the first id, so 0 from fileId() means that no job was ever added.
    job->fileId = ++m_fileId;
    job->delegate = delegate;
    // The count starts at 1 for the first sending; requestFinished renews the token only while it
    // still stands there.
    m_jobs.append({ job, 1 });
    return job->fileId;
}

bool HttpBaseClass::hasQueue() const
{
    std::lock_guard lock(m_lock);
    return m_netWorkQueue != nullptr;
}

void HttpBaseClass::enqueue(const std::shared_ptr<HttpRequest> &request)
{
    std::lock_guard lock(m_lock);
    if (m_netWorkQueue)
        m_netWorkQueue->addOperation(request);
}

void HttpBaseClass::removeObjectFromJobs(HttpRequest *request)
{
    std::lock_guard lock(m_lock);
    for (qsizetype i = 0; i < m_jobs.size(); ++i) {
        // Records are matched by request address. Once afterRenewal has put the resent request
        // into the record, the old request no longer finds it.
        if (m_jobs[i].webApiJob->requestObject.get() == request) {
            m_jobs.removeAt(i);
            return;
        }
    }
}

int HttpBaseClass::getRetryCountByObject(HttpRequest *request) const
{
    std::lock_guard lock(m_lock);
    for (const WebApiJobRetry &record : m_jobs) {
        if (record.webApiJob->requestObject.get() == request)
            return record.retryCount;
    }
    return -1;
}

std::shared_ptr<WebApiJob> HttpBaseClass::setRetryCount2Object(HttpRequest *request, int retryCount)
{
    std::lock_guard lock(m_lock);
    for (WebApiJobRetry &record : m_jobs) {
        if (record.webApiJob->requestObject.get() == request) {
            record.retryCount = retryCount;
            // The record's job is handed back so that the caller can change it under the same
            // lock.
            return record.webApiJob;
        }
    }
    return nullptr;
}

std::shared_ptr<WebApiJob> HttpBaseClass::CanFindRequesykeyInJobsByFileID(int fileId) const
{
    std::lock_guard lock(m_lock);
    for (const WebApiJobRetry &record : m_jobs) {
        if (record.webApiJob->fileId == fileId)
            return record.webApiJob;
    }
    return nullptr;
}

std::shared_ptr<WebApiJob> HttpBaseClass::CanFindRequesykeyInJobsByKey(const QString &key) const
{
    // A job without this key reads as an empty string, so an empty search key would match it by
    // accident.
    if (key.isEmpty())
        return nullptr;
    std::lock_guard lock(m_lock);
    for (const WebApiJobRetry &record : m_jobs) {
        if (record.webApiJob->requestinfo.value(kRequestKey).toString() == key)
            return record.webApiJob;
    }
    return nullptr;
}

std::shared_ptr<WebApiJob> HttpBaseClass::CanFindRequesykeyInJobsByObject(HttpRequest *request) const
{
    std::lock_guard lock(m_lock);
    for (const WebApiJobRetry &record : m_jobs) {
        if (record.webApiJob->requestObject.get() == request)
            return record.webApiJob;
    }
    return nullptr;
}

std::shared_ptr<WebApiJob> HttpBaseClass::jobWithDownLoadKey(const QString &key) const
{
    std::lock_guard lock(m_lock);
    for (const WebApiJobRetry &record : m_jobs) {
        if (record.webApiJob->requestinfo.value(kDownLoadKey).toString() == key)
            return record.webApiJob;
    }
    return nullptr;
}

void HttpBaseClass::cancelCurrentDownLoad(const QString &key)
{
    // Held across both searches; the helpers called below lock again, which works only because the
    // mutex is recursive.
    std::lock_guard lock(m_lock);
    if (m_netWorkQueue) {
        for (const auto &request : m_netWorkQueue->operations()) {
            if (request->userInfo().value(kDownLoadKey).toString() == key) {
                request->clearDelegatesAndCancel();
                removeObjectFromJobs(request.get());
                return;
            }
        }
    }
    // A job waiting for its token renewal has no request in the queue.
    if (const auto job = jobWithDownLoadKey(key))
        removeObjectFromJobs(job->requestObject.get());
}

void HttpBaseClass::cancelAllRequest()
{
    // The queue is taken out under the lock but stopped after it is released, so the worker is not
    // waited for with the lock held. From the move on, hasQueue answers false and enqueue drops
    // what it is given.
    std::unique_ptr<HttpRequestQueue> queue;
    {
        std::lock_guard lock(m_lock);
        queue = std::move(m_netWorkQueue);
        m_jobs.clear();
    }
    if (!queue)
        return;
    for (const auto &request : queue->operations())
        request->clearDelegatesAndCancel();
    queue.reset(); // stops the worker
}

void HttpBaseClass::cancelDelegateOnlyByKey(const QString &key)
{
    if (const auto job = jobWithDownLoadKey(key))
        removeObjectFromJobs(job->requestObject.get());
}

int HttpBaseClass::checkResponseStringErrno(const QString &text)
{
    // A JSON reply without "errno" gives 0 as well, so 0 does not prove that the reply could be
    // parsed; requestFinished checks that separately.
    const auto reply = parseApiReply(text);
    return reply ? reply->value(QStringLiteral("errno")).toInt() : 0;
}

QList<WebApiJobRetry> HttpBaseClass::jobs() const
{
    std::lock_guard lock(m_lock);
    return m_jobs;
}

void HttpBaseClass::setJobs(const QList<WebApiJobRetry> &jobs)
{
    std::lock_guard lock(m_lock);
    m_jobs = jobs;
}

int HttpBaseClass::fileId() const
{
    std::lock_guard lock(m_lock);
    return m_fileId;
}

void HttpBaseClass::endJob(HttpRequest *request, bool finished)
{
    // This shared pointer keeps the job, and through it the request, alive after the record is
    // removed.
    const auto job = CanFindRequesykeyInJobsByObject(request);
    if (!job)
        return;
    // The record goes first, so a receiver that queues the same upload again is not refused.
    removeObjectFromJobs(request);
    // Only form requests are reported to a receiver; others just lose their record.
    if (!request->isFormRequest() || !job->delegate)
        return;
    if (finished)
        job->delegate->requestFinished(request);
    else
        job->delegate->requestFailed(request);
}

void HttpBaseClass::requestFailed(HttpRequest *request)
{
    endJob(request, false);
}

void HttpBaseClass::requestFinished(HttpRequest *request)
{
    const auto job = CanFindRequesykeyInJobsByObject(request);
    if (!job)
        return;
    const QString text = request->responseString();
    if (checkResponseStringErrno(text) == kTokenExpiredErrno) {
        // The record stays in the list during the renewal, so the job can still be found and
        // cancelled meanwhile.
        if (getRetryCountByObject(request) == 1)
            renewTokenAndResend(job->requestObject);
        else
            endJob(request, false); // expired again right after a renewal: give up
        return;
    }
    // A reply that is not a JSON object is no answer of the web API: the upload did not succeed.
    endJob(request, parseApiReply(text).has_value());
}

void HttpBaseClass::renewTokenAndResend(const std::shared_ptr<HttpRequest> &request)
{
    // The web login takes up to two full requests: it runs on a worker, never on this thread.
    QByteArray refused;
    // The refused token is read from the request itself, because the store may already hold a
    // newer one.
    for (const auto &header : request->requestHeaders()) {
        if (header.first == "X-API-TOKEN")
            refused = header.second;
    }
    // Expires with the object, so the block returning to the user-interface thread does nothing
    // once the object is gone. The request is captured as a shared pointer and outlives its turn
    // in the queue.
    const std::weak_ptr<int> alive = m_alive;
    platform::dispatch_global_async([this, alive, request, refused] {
        const bool renewed = renewExpiredToken(QString::fromUtf8(refused));
        platform::dispatch_main_async([this, alive, request, renewed] {
            if (alive.lock())
                afterRenewal(request, renewed);
        });
    });
}

void HttpBaseClass::afterRenewal(const std::shared_ptr<HttpRequest> &request, bool renewed)
{
    const int count = getRetryCountByObject(request.get());
    if (count < 0)
        return; // cancelled while the token was renewed
    // Only a form can be copied for a second sending; another kind of request gives null here and
    // ends as failed.
    const auto form = std::dynamic_pointer_cast<FormDataRequest>(request);
    std::shared_ptr<WebApiJob> job;
    if (renewed && form && hasQueue()) {
        // Sent once more with the renewed token; a second expiry is not renewed again.
        auto resend = form->copyWithoutHeaders();
        addLoginHeaders(*resend);
        resend->setDelegate(this);
        {
            // Count and request change under one lock, so no lookup sees the new count with the
            // old request. The job keeps its id, and its count goes from 1 to 2, which makes
            // requestFinished give up on another expiry. This must precede enqueue, or the resent
            // request could end before it has a record.
            std::lock_guard lock(m_lock);
            job = setRetryCount2Object(request.get(), count + 1);
            if (job)
                job->requestObject = resend;
        }
        enqueue(resend);
        return;
    }
    MyLog::sharedInstance()->printLogMsg(
        QStringLiteral("upload failed: the login token could not be renewed"));
    // Nothing was resent, so the record still holds the original request and the receiver is told
    // of the failure with that one.
    endJob(request.get(), false);
}
