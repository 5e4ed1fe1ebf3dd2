#include "core/HttpClient.h"

#include <QUrl>

#include <curl/curl.h>

#include <mutex>

namespace {

void ensureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t appendBody(char *data, size_t size, size_t count, void *userdata)
{
    auto *body = static_cast<QByteArray *>(userdata);
    const size_t bytes = size * count;
    if (body->size() + qint64(bytes) > HttpClient::kMaxBodyBytes)
        return 0; // makes curl fail the transfer: a reply this large is not a web API reply
    body->append(data, qsizetype(bytes));
    return bytes;
}

struct CurlHandles
{
    CURL *curl = curl_easy_init();
    curl_slist *headers = nullptr;
    ~CurlHandles()
    {
        curl_slist_free_all(headers);
        if (curl)
            curl_easy_cleanup(curl);
    }
};

} // namespace

bool HttpClient::isSendableUrl(const QString &url)
{
    for (const QChar c : url) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7f)
            return false;
    }
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme();
    return parsed.isValid() && !parsed.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

HttpReply HttpClient::get(const QString &url, int timeoutMs, const HttpHeaders &headers)
{
    return perform(url, nullptr, timeoutMs, headers);
}

HttpReply HttpClient::post(const QString &url, const QByteArray &body, int timeoutMs, const HttpHeaders &headers)
{
    return perform(url, &body, timeoutMs, headers);
}

HttpReply HttpClient::perform(const QString &url, const QByteArray *postBody, int timeoutMs,
                              const HttpHeaders &headers)
{
    HttpReply reply;
    if (!isSendableUrl(url))
        return reply;
    ensureCurlInitialised();
    CurlHandles h;
    if (!h.curl)
        return reply;

    const QByteArray urlBytes = url.toLatin1();
    curl_easy_setopt(h.curl, CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h.curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h.curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h.curl, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT_MS, long(timeoutMs));
    curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &reply.body);
    // An empty Expect keeps curl from waiting for "100 Continue" on larger form posts.
    h.headers = curl_slist_append(h.headers, "Expect:");
    for (const auto &[name, value] : headers) {
        if (name.compare("User-Agent", Qt::CaseInsensitive) == 0) {
            curl_easy_setopt(h.curl, CURLOPT_USERAGENT, value.constData());
            continue;
        }
        // Header values come from our own store; a line break would split the header block.
        if (value.contains('\r') || value.contains('\n'))
            continue;
        h.headers = curl_slist_append(h.headers, (name + ": " + value).constData());
    }
    if (postBody) {
        h.headers = curl_slist_append(h.headers, "Content-Type: application/x-www-form-urlencoded");
        curl_easy_setopt(h.curl, CURLOPT_POST, 1L);
        curl_easy_setopt(h.curl, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(h.curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody->size()));
    } else {
        curl_easy_setopt(h.curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(h.curl, CURLOPT_HTTPHEADER, h.headers);

    if (curl_easy_perform(h.curl) != CURLE_OK) {
        reply.body.clear();
        return reply;
    }
    curl_easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &reply.status);
    reply.transportOk = true;
    return reply;
}
