#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// One synchronous HTTP exchange over libcurl. The web API functions are synchronous by design: the
// calling thread waits for the answer. Only "http" and "https" URLs are sent; an https server must
// present a certificate that verifies, and redirects are not followed.
struct HttpReply
{
    // False for every transport failure: invalid URL, no connection, time-out, TLS failure, a body
    // larger than kMaxBodyBytes.
    bool transportOk = false;
    long status = 0;
    QByteArray body;
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

class HttpClient
{
public:
    // Largest reply body accepted; a longer one ends the exchange as a transport failure.
    static constexpr qint64 kMaxBodyBytes = 8 * 1024 * 1024;

    static HttpReply get(const QString &url, int timeoutMs, const HttpHeaders &headers);
    static HttpReply post(const QString &url, const QByteArray &body, int timeoutMs, const HttpHeaders &headers);

    // True for a URL this client will send: http or https, a host, and no characters that may not stand
    // in a URL (spaces, controls, non-ASCII) — such text is never "repaired" into some other request.
    static bool isSendableUrl(const QString &url);

private:
    static HttpReply perform(const QString &url, const QByteArray *postBody, int timeoutMs,
                             const HttpHeaders &headers);
};
