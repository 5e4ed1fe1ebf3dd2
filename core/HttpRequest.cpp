/*
 * Carries out one HTTP exchange on the calling thread, into memory or into a file. run() builds
 * the transfer and passes it to runToFile() when a destination is set; there the header callback
 * chooses between appending, starting over and giving up. Header and byte reports are posted to
 * the user-interface thread and look up their receiver only when they run, so a receiver cleared
 * in the meantime is not called. The outcome is kept in m_error.
 */
#include "core/HttpRequest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <optional>

#include "core/CommonHelpers.h"
#include "platform/Dispatch.h"

namespace {

bool isSuccessStatus(long status)
{
    return status >= 200 && status < 300;
}

// "bytes <first>-<last>/<total>": the first byte and the total ("*" gives -1); nothing when unreadable.
std::optional<std::pair<qint64, qint64>> parseContentRange(const QByteArray &value)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^bytes\s+(\d+)-(\d+)/(\d+|\*)$)"));
    const auto m = pattern.match(QString::fromLatin1(value.trimmed()));
    if (!m.hasMatch())
        return std::nullopt;
    const qint64 total = m.captured(3) == QLatin1String("*") ? -1 : m.captured(3).toLongLong();
    return std::make_pair(m.captured(1).toLongLong(), total);
}

} // namespace

HttpRequest::HttpRequest(const QString &url)
    : m_url(url)
{
}

void HttpRequest::addRequestHeader(const QByteArray &name, const QByteArray &value)
{
    m_headers.append({ name, value });
}

QString HttpRequest::userAgentString() const
{
    return m_userAgent.isEmpty() ? defaultUserAgentString() : m_userAgent;
}

QString HttpRequest::defaultUserAgentString()
{
    return user_agent_string();
}

void HttpRequest::setDelegate(HttpRequestDelegate *delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = delegate;
}

HttpRequestDelegate *HttpRequest::delegate() const
{
    std::lock_guard lock(m_delegateMutex);
    return m_delegate;
}

void HttpRequest::setDownloadProgressDelegate(HttpRequestDelegate *receiver)
{
    std::lock_guard lock(m_delegateMutex);
    m_progressDelegate = receiver;
}

HttpRequestDelegate *HttpRequest::downloadProgressDelegate() const
{
    std::lock_guard lock(m_delegateMutex);
    return m_progressDelegate;
}

QString HttpRequest::responseString() const
{
    return QString::fromUtf8(m_reply.body);
}

void HttpRequest::cancel()
{
    m_cancel->cancel();
}

void HttpRequest::clearDelegatesAndCancel()
{
    {
        // Both receivers go before the cancel, so the failure that the cancel causes finds nobody
        // to tell.
        std::lock_guard lock(m_delegateMutex);
        m_delegate = nullptr;
        m_progressDelegate = nullptr;
    }
    cancel();
}

bool HttpRequest::prepareBody(QByteArray *, QByteArray *)
{
    // The plain request leaves body and content type empty, so its POST has no content; a subclass
    // overrides this to supply a form.
    return true;
}

void HttpRequest::fail(Error error)
{
    m_error = error;
}

void HttpRequest::postHeaders(const HttpHeaders &headers)
{
    // The captured pointer keeps the request alive until the report has run. The request must
    // therefore be owned by a shared_ptr.
    auto self = shared_from_this();
    platform::dispatch_main_async([self, headers] {
        if (HttpRequestDelegate *d = self->delegate())
            d->requestDidReceiveResponseHeaders(self.get(), headers);
    });
}

void HttpRequest::postBytes(qint64 bytes)
{
    // Blocks of 4096 and 1024 bytes in quick succession: the first finds 0 and posts a report, the
    // second finds 4096 and returns, and the one report carries 5120.
    if (m_unreportedBytes.fetch_add(bytes) != 0)
        return; // a report is already on its way and will carry these bytes too
    auto self = shared_from_this();
    platform::dispatch_main_async([self] {
        // Reading and zeroing are one step, so a block written just afterwards finds 0 and posts a
        // report of its own.
        const qint64 pending = self->m_unreportedBytes.exchange(0);
        if (HttpRequestDelegate *r = self->downloadProgressDelegate(); r && pending > 0)
            r->requestDidReceiveBytes(self.get(), pending);
    });
}

bool HttpRequest::run()
{
    HttpTransfer t;
    t.url = m_url;
    t.post = m_method == "POST";
    if (t.post && !prepareBody(&t.body, &t.contentType)) {
        fail(Error::File);
        return false;
    }
    t.headers = m_headers;
    t.headers.append({ "User-Agent", userAgentString().toUtf8() });
    t.idleTimeoutMs = m_timeoutMs;
    t.cancel = m_cancel;
    if (!m_destinationPath.isEmpty())
        return runToFile(t);

    // Answers true for an error status too, unlike runToFile(), but only a 2xx reply has its
    // headers reported.
    t.onHeaders = [this](long status, const HttpHeaders &headers) {
        m_contentLength = http_header_value(headers, "Content-Length").toLongLong();
        if (isSuccessStatus(status))
            postHeaders(headers);
        return true;
    };
    m_reply = HttpClient::transfer(t);
    // Cancellation is tested first so that no other error hides it. Status 0 is not an HTTP
    // failure and falls through to the transport test.
    if (m_reply.cancelled)
        fail(Error::Cancelled);
    else if (m_reply.status != 0 && !isSuccessStatus(m_reply.status))
        fail(Error::HttpStatus);
    else if (!m_reply.transportOk)
        fail(m_reply.timedOut ? Error::TimedOut : Error::Transport);
    return m_error == Error::None;
}

bool HttpRequest::runToFile(HttpTransfer &t)
{
    const QString temp
        = m_temporaryPath.isEmpty() ? m_destinationPath + QStringLiteral(".download") : m_temporaryPath;
    QDir().mkpath(QFileInfo(temp).absolutePath());
    QDir().mkpath(QFileInfo(m_destinationPath).absolutePath());
    // With the old file gone the size below is 0, so the transfer starts from the first byte.
    if (!m_allowResume)
        QFile::remove(temp);
    QFile file(temp);
    m_partialSize = file.exists() ? file.size() : 0;
    t.resumeFrom = m_partialSize;
    qint64 written = 0;
    Error localError = Error::None;

    t.onHeaders = [&](long status, const HttpHeaders &headers) {
        if (!isSuccessStatus(status))
            return false;
        const qint64 length = http_header_value(headers, "Content-Length").toLongLong();
        const auto range = parseContentRange(http_header_value(headers, "Content-Range"));
        if (status == 206 && m_partialSize > 0) {
            // The server must continue exactly where the file on disk ends.
            if (!range || range->first != m_partialSize) {
                localError = Error::Transport;
                return false;
            }
            // With 1000 bytes on disk, "bytes 1000-4999/5000" gives 5000. If the total is "*", the
            // 4000 of Content-Length are added to the 1000 on disk, again 5000.
            m_contentLength = range->second > 0 ? range->second : m_partialSize + length;
            written = m_partialSize;
            file.open(QIODevice::WriteOnly | QIODevice::Append);
        } else {
            // A full reply: whatever was on disk is stale.
            m_partialSize = 0;
            m_contentLength = length;
            // Truncating keeps old bytes from standing in front of the new body; written stays 0
            // to match.
            file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        }
        // This refuses a declared length before any body is written. A missing length reads as 0
        // and passes, so onBody checks the running total as well.
        if (m_contentLength > kMaxDownloadBytes) {
            localError = Error::TooLarge;
            return false;
        }
        if (!file.isOpen()) {
            localError = Error::File;
            return false;
        }
        // Posted only now, when m_contentLength and m_partialSize hold their values for this run.
        postHeaders(headers);
        return true;
    };
    t.onBody = [&](const char *data, qint64 size) {
        if (!file.isOpen())
            return false;
        if (written + size > kMaxDownloadBytes) {
            localError = Error::TooLarge;
            return false;
        }
        if (file.write(data, size) != size) {
            localError = Error::File;
            return false;
        }
        written += size;
        // Only newly received bytes are reported; those resumed from disk are in m_partialSize.
        postBytes(size);
        return true;
    };
    m_reply = HttpClient::transfer(t);
    file.close();

    // localError comes before status and transport because it holds the exact reason a callback
    // stopped the transfer. Last, a known length must match: 4000 bytes written of 5000 fail as
    // Transport.
    if (m_reply.cancelled)
        fail(Error::Cancelled);
    else if (localError != Error::None)
        fail(localError);
    else if (m_reply.status != 0 && !isSuccessStatus(m_reply.status))
        fail(Error::HttpStatus);
    else if (!m_reply.transportOk)
        fail(m_reply.timedOut ? Error::TimedOut : Error::Transport);
    else if (m_contentLength > 0 && written != m_contentLength)
        fail(Error::Transport);

    if (m_error == Error::None) {
        // QFile::rename() does not overwrite an existing file, so the old destination has to go
        // first.
        QFile::remove(m_destinationPath);
        if (!QFile::rename(temp, m_destinationPath))
            fail(Error::File);
        return m_error == Error::None;
    }
    // A partial file is worth keeping only for a resume that can continue it.
    if (!m_allowResume || m_error == Error::TooLarge || m_error == Error::HttpStatus)
        QFile::remove(temp);
    return false;
}
