#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <atomic>
#include <memory>
#include <mutex>

#include "core/HttpClient.h"

class HttpRequest;

// The receiver of one request's reports, all on the user-interface thread. Every report is optional.
class HttpRequestDelegate
{
public:
    virtual ~HttpRequestDelegate() = default;
    virtual void requestDidReceiveResponseHeaders(HttpRequest *request, const HttpHeaders &headers) { }
    // Body bytes written since the previous report (download progress receivers only).
    virtual void requestDidReceiveBytes(HttpRequest *request, qint64 bytes) { }
    virtual void requestFinished(HttpRequest *request) { }
    virtual void requestFailed(HttpRequest *request) { }
};

// One asynchronous HTTP request as the request queue runs it: configured on any thread before it is
// queued, run on the queue's worker, its reports delivered on the user-interface thread. A request with
// a download destination writes the body to a temporary file (resuming from it when allowed) and moves
// it into place when complete; otherwise the body stays in memory (at most HttpClient::kMaxBodyBytes).
// Only a 2xx reply counts as finished: any other status, like any transport failure, fails the request.
class HttpRequest : public std::enable_shared_from_this<HttpRequest>
{
public:
    enum class Error { None, Cancelled, TimedOut, Transport, HttpStatus, TooLarge, File };
    // The largest file a download may write; a longer body fails the request.
    static constexpr qint64 kMaxDownloadBytes = 256 * 1024 * 1024;

    explicit HttpRequest(const QString &url);
    virtual ~HttpRequest() = default;
    HttpRequest(const HttpRequest &) = delete;
    HttpRequest &operator=(const HttpRequest &) = delete;

    QString url() const { return m_url; }
    void setRequestMethod(const QByteArray &method) { m_method = method; }
    QByteArray requestMethod() const { return m_method; }
    void addRequestHeader(const QByteArray &name, const QByteArray &value);
    HttpHeaders requestHeaders() const { return m_headers; }
    void setUserInfo(const QVariantMap &info) { m_userInfo = info; }
    QVariantMap userInfo() const { return m_userInfo; }
    void setTag(int tag) { m_tag = tag; }
    int tag() const { return m_tag; }
    // With no activity for this long the request fails as timed out.
    void setTimeOutMs(int ms) { m_timeoutMs = ms; }
    int timeOutMs() const { return m_timeoutMs; }
    void setUserAgentString(const QString &userAgent) { m_userAgent = userAgent; }
    QString userAgentString() const;

    void setDelegate(HttpRequestDelegate *delegate);
    HttpRequestDelegate *delegate() const;
    void setDownloadProgressDelegate(HttpRequestDelegate *receiver);
    HttpRequestDelegate *downloadProgressDelegate() const;
    void setDownloadDestinationPath(const QString &path) { m_destinationPath = path; }
    QString downloadDestinationPath() const { return m_destinationPath; }
    void setTemporaryFileDownloadPath(const QString &path) { m_temporaryPath = path; }
    QString temporaryFileDownloadPath() const { return m_temporaryPath; }
    void setAllowResumeForFileDownloads(bool allow) { m_allowResume = allow; }

    virtual bool isFormRequest() const { return false; }

    // Results, readable once the end was reported.
    QByteArray responseData() const { return m_reply.body; }
    QString responseString() const;
    int responseStatusCode() const { return int(m_reply.status); }
    HttpHeaders responseHeaders() const { return m_reply.headers; }
    // The size of the whole resource: for a resumed download the full file, not only the part sent.
    qint64 contentLength() const { return m_contentLength; }
    // Bytes already on disk when this run started.
    qint64 partialDownloadSize() const { return m_partialSize; }
    Error error() const { return m_error; }

    void cancel();
    bool isCancelled() const { return m_cancel->isCancelled(); }
    // Nobody is told about this request any more; then it is cancelled.
    void clearDelegatesAndCancel();

    // The User-Agent line every request carries unless told otherwise: the program's own line,
    // computed once and kept.
    static QString defaultUserAgentString();

    // Runs the exchange on the calling thread (the queue's worker) and posts the header and byte
    // reports to the user-interface thread. True when the request finished.
    bool run();

protected:
    // The body and its content type; false fails the request (a form file that cannot be read).
    virtual bool prepareBody(QByteArray *body, QByteArray *contentType);

private:
    friend class HttpRequestQueue; // marks requests it drops unrun as cancelled
    bool runToFile(HttpTransfer &transfer);
    void postBytes(qint64 bytes);
    void postHeaders(const HttpHeaders &headers);
    void fail(Error error);

    QString m_url;
    QByteArray m_method = "GET";
    HttpHeaders m_headers;
    QVariantMap m_userInfo;
    int m_tag = 0;
    int m_timeoutMs = 10000;
    QString m_userAgent;
    QString m_destinationPath;
    QString m_temporaryPath;
    bool m_allowResume = false;

    mutable std::mutex m_delegateMutex;
    HttpRequestDelegate *m_delegate = nullptr;
    HttpRequestDelegate *m_progressDelegate = nullptr;
    std::shared_ptr<HttpCancelToken> m_cancel = std::make_shared<HttpCancelToken>();
    // Bytes written but not yet reported; a report is queued only when it was 0, so the reports
    // follow the user-interface thread's pace instead of flooding it.
    std::atomic<qint64> m_unreportedBytes { 0 };

    HttpReply m_reply;
    qint64 m_contentLength = 0;
    qint64 m_partialSize = 0;
    Error m_error = Error::None;
};
