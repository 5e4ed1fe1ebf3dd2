#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The value of the first header of that name (case-insensitive), or a null array.
QByteArray http_header_value(const HttpHeaders &headers, const QByteArray &name);

// One HTTP exchange over libcurl. The web API functions are synchronous by design: the calling thread
// waits for the answer. Only "http" and "https" URLs are sent; an https server must present a
// certificate that verifies, and redirects are not followed.
struct HttpReply
{
    // False for every transport failure: invalid URL, no connection, time-out, TLS failure, a body
    // larger than kMaxBodyBytes, a receiver that stopped the exchange, a cancelled exchange.
    bool transportOk = false;
    bool cancelled = false;
    bool timedOut = false;
    long status = 0;
    QByteArray body; // empty when the exchange had a body receiver of its own
    HttpHeaders headers; // of the final reply
};

// Ends a running exchange from any thread; the exchange notices at once, not at its next time-out.
class HttpCancelToken
{
public:
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }
    // The running exchange's curl multi handle, which a cancel wakes (HttpClient only).
    void attach(void *multi);
    void detach();

private:
    std::mutex m_mutex;
    void *m_multi = nullptr;
    std::atomic<bool> m_cancelled { false };
};

// Everything one exchange may need beyond a plain GET or form POST. Receivers run on the exchange's
// thread; one that answers false stops the exchange as a transport failure.
struct HttpTransfer
{
    QString url;
    bool post = false;
    QByteArray body;
    QByteArray contentType; // of a POST body; form-urlencoded when empty
    HttpHeaders headers; // "User-Agent" here sets the User-Agent line
    int timeoutMs = 0; // the whole exchange; 0: none
    int idleTimeoutMs = 0; // no byte moved in either direction for this long; 0: none
    qint64 resumeFrom = 0; // > 0: asks for the bytes from this offset on ("Range")
    std::function<bool(long status, const HttpHeaders &headers)> onHeaders;
    std::function<bool(const char *data, qint64 size)> onBody; // without it the body is collected
    std::shared_ptr<HttpCancelToken> cancel;
};

class HttpClient
{
public:
    // Largest reply body collected in memory; a longer one ends the exchange as a transport failure.
    static constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;

    static HttpReply get(const QString &url, int timeoutMs, const HttpHeaders &headers);
    static HttpReply post(
        const QString &url, const QByteArray &body, int timeoutMs, const HttpHeaders &headers);
    static HttpReply transfer(const HttpTransfer &transfer);

    // True for a URL this client will send: http or https, a host, and no characters that may not stand
    // in a URL (spaces, controls, non-ASCII) — such text is never "repaired" into some other request.
    static bool isSendableUrl(const QString &url);

    // Ends every running exchange at once and refuses later ones (the app is shutting down, and a
    // worker waiting on a silent server would otherwise hold the exit for its whole time-out).
    static void cancelAll();
    static void resetCancelAllForTesting();
};
