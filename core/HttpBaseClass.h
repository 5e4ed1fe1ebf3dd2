#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <mutex>

#include "core/HttpRequestQueue.h"
#include "core/WebApiJobRetry.h"

// The keys of a request's user info by which a running download or upload is found again to be cancelled.
inline const QString kDownLoadKey = QStringLiteral("downLoadKey");
inline const QString kRequestKey = QStringLiteral("WebApiRequestKey");

// The upload job layer over a one-at-a-time request queue: a list of job records, each holding one
// queued request, and the ends of those requests handed to each job's receiver on the user-interface
// thread. Uploads are queued from work queues while ends arrive on the user-interface thread, so the
// job list and the job counter are only touched under the object's lock.
class HttpBaseClass : public HttpRequestDelegate
{
public:
    HttpBaseClass();
    ~HttpBaseClass() override;
    HttpBaseClass(const HttpBaseClass &) = delete;
    HttpBaseClass &operator=(const HttpBaseClass &) = delete;

    // A queue set up as every transfer queue of this layer: one request at a time, a failure does
    // not cancel the others, started.
    static std::unique_ptr<HttpRequestQueue> newTransferQueue();

    void removeObjectFromJobs(HttpRequest *request);
    // The record's count, or -1 when the request has no record.
    int getRetryCountByObject(HttpRequest *request) const;
    std::shared_ptr<WebApiJob> setRetryCount2Object(HttpRequest *request, int retryCount);
    std::shared_ptr<WebApiJob> CanFindRequesykeyInJobsByFileID(int fileId) const;
    // An empty key matches no job.
    std::shared_ptr<WebApiJob> CanFindRequesykeyInJobsByKey(const QString &key) const;
    std::shared_ptr<WebApiJob> CanFindRequesykeyInJobsByObject(HttpRequest *request) const;

    // The transfer whose "downLoadKey" is key stops, and its receiver hears nothing more.
    void cancelCurrentDownLoad(const QString &key);
    // Stops everything and releases the queue: nothing queued later runs, and uploads answer -1.
    void cancelAllRequest();
    // The transfer runs on, but its end is reported to nobody.
    void cancelDelegateOnlyByKey(const QString &key);

    void requestDidReceiveBytes(HttpRequest *, qint64) override { }
    void requestDidReceiveResponseHeaders(HttpRequest *, const HttpHeaders &) override { }
    void setProgress(double, const QString &) { }
    void requestFailed(HttpRequest *request) override;
    void requestFinished(HttpRequest *request) override;

    // The integer "errno" of a JSON reply; 0 when the text does not parse.
    static int checkResponseStringErrno(const QString &text);

    QList<WebApiJobRetry> jobs() const;
    void setJobs(const QList<WebApiJobRetry> &jobs);
    int fileId() const;

    // The "errno" by which an upload's reply says that the login token expired.
    static constexpr int kTokenExpiredErrno = 101;

protected:
    // Steps 2 to 4 of preparing an upload: headers, user information, receivers, and a new job record.
    // Answers the new job id. Call with the lock held.
    int addJob(const std::shared_ptr<HttpRequest> &request, const QVariantMap &info,
        HttpUpLoadClassDelegate *delegate);
    // False when the queue was released by cancelAllRequest.
    bool hasQueue() const;
    void enqueue(const std::shared_ptr<HttpRequest> &request);
    static void addLoginHeaders(HttpRequest &request);

    mutable std::recursive_mutex m_lock;

private:
    std::shared_ptr<WebApiJob> jobWithDownLoadKey(const QString &key) const;
    void endJob(HttpRequest *request, bool finished);
    void renewTokenAndResend(const std::shared_ptr<HttpRequest> &request);
    void afterRenewal(const std::shared_ptr<HttpRequest> &request, bool renewed);

    int m_fileId = 0;
    QList<WebApiJobRetry> m_jobs;
    std::unique_ptr<HttpRequestQueue> m_netWorkQueue;
    // Work that comes back to the user-interface thread later checks that the object still lives.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
