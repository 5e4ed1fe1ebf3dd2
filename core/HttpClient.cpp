/*
 * Runs one blocking HTTP exchange on curl's multi interface and returns it as an HttpReply. get
 * and post only fill an HttpTransfer; transfer registers a cancel token, checks the URL, sets the
 * options and lets runExchange loop until the exchange ends, is cancelled or stays idle too long.
 * During that loop curl calls onHeaderLine and onBodyBytes on the same thread, both working on one
 * Exchange. A global set of tokens lets cancelAll reach running exchanges from another thread.
 */
#include "core/HttpClient.h"

#include <set>

#include <QElapsedTimer>
#include <QUrl>

#include "platform/Curl.h"

namespace {

// What the curl callbacks of one exchange share.
struct Exchange
{
    const HttpTransfer *transfer = nullptr;
    HttpReply *reply = nullptr;
    CURL *curl = nullptr;
    HttpHeaders pending; // header lines of the block being read
    bool stoppedByReceiver = false;
};

// Curl treats a returned count other than the one it passed in as a write error and ends the
// transfer, so answering 0 is how a cancel, a receiver or the size limit stops it.
size_t onBodyBytes(char *data, size_t size, size_t count, void *userdata)
{
    auto *x = static_cast<Exchange *>(userdata);
    const qint64 bytes = qint64(size * count);
    if (x->transfer->cancel && x->transfer->cancel->isCancelled())
        return 0;
    if (x->transfer->onBody) {
        if (!x->transfer->onBody(data, bytes)) {
            x->stoppedByReceiver = true;
            return 0;
        }
        return size_t(bytes);
    }
    // Tested before appending, so the collected body never exceeds the limit of 8388608 bytes:
    // with 8388600 collected, a piece of 8 still fits and one of 9 ends the exchange.
    if (x->reply->body.size() + bytes > HttpClient::kMaxBodyBytes)
        return 0; // makes curl fail the transfer: a reply this large is not a web API reply
    x->reply->body.append(data, qsizetype(bytes));
    return size_t(bytes);
}

// Curl delivers one header line per call, without a terminating zero. A status line opens a block
// and a blank line closes it; only then are the collected headers published.
size_t onHeaderLine(char *data, size_t size, size_t count, void *userdata)
{
    auto *x = static_cast<Exchange *>(userdata);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    // A new status line drops what an earlier block, such as an interim reply, had collected.
    if (line.startsWith("HTTP/")) {
        x->pending.clear();
    } else if (!line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            x->pending.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    } else {
        long status = 0;
        platform::curl::api().easy_getinfo(x->curl, CURLINFO_RESPONSE_CODE, &status);
        if (status < 200)
            return bytes; // an interim "100 Continue" block
        x->reply->headers = x->pending;
        if (x->transfer->onHeaders && !x->transfer->onHeaders(status, x->reply->headers)) {
            x->stoppedByReceiver = true;
            return 0;
        }
    }
    return bytes;
}

// Owns the curl handles and the header list of one exchange. The easy handle must leave the multi
// handle before either is cleaned up, and the list must last until then because curl keeps only a
// pointer to it. A failed init leaves null, which transfer checks before use.
struct CurlHandles
{
    CURL *curl = platform::curl::api().easy_init();
    CURLM *multi = platform::curl::api().multi_init();
    curl_slist *headers = nullptr;
    ~CurlHandles()
    {
        if (multi && curl)
            platform::curl::api().multi_remove_handle(multi, curl);
        platform::curl::api().slist_free_all(headers);
        if (curl)
            platform::curl::api().easy_cleanup(curl);
        if (multi)
            platform::curl::api().multi_cleanup(multi);
    }
};

void setRequestOptions(CurlHandles &h, const HttpTransfer &t, const QByteArray &urlBytes)
{
    platform::curl::api().easy_setopt(h.curl, CURLOPT_URL, urlBytes.constData());
    platform::curl::api().easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "http,https");
    platform::curl::api().easy_setopt(h.curl, CURLOPT_FOLLOWLOCATION, 0L);
    platform::curl::api().easy_setopt(h.curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 makes curl also compare the certificate's name with the host.
    platform::curl::api().easy_setopt(h.curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Exchanges run on worker threads, where curl's signal-based time-outs would disturb the whole
    // process.
    platform::curl::api().easy_setopt(h.curl, CURLOPT_NOSIGNAL, 1L);
    // A whole-exchange limit also covers connecting. With only an idle limit, curl guards the
    // connecting phase and runExchange watches for silence.
    if (t.timeoutMs > 0) {
        platform::curl::api().easy_setopt(h.curl, CURLOPT_TIMEOUT_MS, long(t.timeoutMs));
        platform::curl::api().easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT_MS, long(t.timeoutMs));
    } else if (t.idleTimeoutMs > 0) {
        platform::curl::api().easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT_MS, long(t.idleTimeoutMs));
    }
}

void setRange(CURL *curl, const HttpTransfer &t, QByteArray &range)
{
    // A plain range request: the reply's status says whether the server honoured it, and the caller
    // decides (curl's own resume would refuse a full 200 reply outright).
    if (t.resumeFrom <= 0)
        return;
    // An offset of 1000 gives "1000-", which asks for everything after the first 1000 bytes.
    range = QByteArray::number(t.resumeFrom) + '-';
    platform::curl::api().easy_setopt(curl, CURLOPT_RANGE, range.constData());
}

void setHeaderOptions(CurlHandles &h, const HttpTransfer &t)
{
    // An empty Expect keeps curl from waiting for "100 Continue" on larger form posts.
    h.headers = platform::curl::api().slist_append(h.headers, "Expect:");
    for (const auto &[name, value] : t.headers) {
        // Header values come from our own store; a line break would split the header block.
        if (value.contains('\r') || value.contains('\n') || name.contains(':'))
            continue;
        if (name.compare("User-Agent", Qt::CaseInsensitive) == 0) {
            platform::curl::api().easy_setopt(h.curl, CURLOPT_USERAGENT, value.constData());
            continue;
        }
        // The list stores its own copy of the string, so passing a temporary is fine.
        h.headers = platform::curl::api().slist_append(h.headers, (name + ": " + value).constData());
    }
    if (t.post) {
        const QByteArray type
            = t.contentType.isEmpty() ? QByteArray("application/x-www-form-urlencoded") : t.contentType;
        h.headers = platform::curl::api().slist_append(h.headers, ("Content-Type: " + type).constData());
        platform::curl::api().easy_setopt(h.curl, CURLOPT_POST, 1L);
        // Curl does not copy the body: it must stay unchanged until the exchange ends. The
        // explicit size lets bodies with zero bytes go out whole.
        platform::curl::api().easy_setopt(h.curl, CURLOPT_POSTFIELDS, t.body.constData());
        platform::curl::api().easy_setopt(h.curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(t.body.size()));
    } else {
        platform::curl::api().easy_setopt(h.curl, CURLOPT_HTTPGET, 1L);
    }
    platform::curl::api().easy_setopt(h.curl, CURLOPT_HTTPHEADER, h.headers);
}

// Bytes moved so far in both directions; the idle time-out watches it.
curl_off_t bytesMoved(CURL *curl)
{
    curl_off_t down = 0, up = 0;
    platform::curl::api().easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &down);
    platform::curl::api().easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &up);
    return down + up;
}

// Drives the exchange on the calling thread; the multi interface lets a cancel wake the wait at once.
CURLcode runExchange(CurlHandles &h, const HttpTransfer &t, HttpReply &reply)
{
    // The token learns the multi handle before the first wait, so a cancel can wake it. A cancel
    // that came earlier is caught by the flag check in the loop.
    platform::curl::api().multi_add_handle(h.multi, h.curl);
    if (t.cancel)
        t.cancel->attach(h.multi);
    QElapsedTimer idle;
    idle.start();
    curl_off_t lastMoved = 0;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (platform::curl::api().multi_perform(h.multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!running) {
            int left = 0;
            // The multi handle carries a single transfer, so the first message is its result; no
            // message counts as a failure.
            const CURLMsg *msg = platform::curl::api().multi_info_read(h.multi, &left);
            result = msg && msg->msg == CURLMSG_DONE ? msg->data.result : CURLE_FAILED_INIT;
            break;
        }
        if (t.cancel && t.cancel->isCancelled()) {
            reply.cancelled = true;
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        const curl_off_t moved = bytesMoved(h.curl);
        // Any change in the byte count restarts the idle clock; only an unbroken silence reaches
        // the limit.
        if (moved != lastMoved) {
            lastMoved = moved;
            idle.restart();
        } else if (t.idleTimeoutMs > 0 && idle.hasExpired(t.idleTimeoutMs)) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // An idle limit of 50 waits at most 50 ms a round and one of 30000 at most 200 ms, so the
        // limit is noticed soon after it passes.
        const int waitMs = t.idleTimeoutMs > 0 ? qBound(1, t.idleTimeoutMs, 200) : 200;
        platform::curl::api().multi_poll(h.multi, nullptr, 0, waitMs, nullptr);
    }
    if (t.cancel)
        t.cancel->detach();
    // Asked again because a cancel seen by onBodyBytes ends the loop as a plain write error,
    // without passing the check inside it.
    if (t.cancel && t.cancel->isCancelled())
        reply.cancelled = true;
    return result;
}

// The exchanges running now, so that cancelAll can reach them.
std::mutex g_runningMutex;
std::set<std::shared_ptr<HttpCancelToken>> g_running;
// Stays set after cancelAll, so an exchange that registers later is cancelled before it starts.
bool g_allCancelled = false;

// Registers the exchange's cancel token for its lifetime; false when everything is cancelled already.
class RunningExchange
{
public:
    explicit RunningExchange(std::shared_ptr<HttpCancelToken> token)
        : m_token(std::move(token))
    {
        // Flag check and insertion share one lock, so no exchange slips in between cancelAll
        // setting the flag and walking the set. Here and in cancelAll this mutex is taken before
        // the token's own; keep that order.
        std::lock_guard lock(g_runningMutex);
        if (g_allCancelled)
            m_token->cancel();
        g_running.insert(m_token);
    }
    ~RunningExchange()
    {
        std::lock_guard lock(g_runningMutex);
        g_running.erase(m_token);
    }

private:
    std::shared_ptr<HttpCancelToken> m_token;
};

} // namespace

void HttpClient::cancelAll()
{
    std::lock_guard lock(g_runningMutex);
    g_allCancelled = true;
    for (const auto &token : g_running)
        token->cancel();
}

void HttpClient::resetCancelAllForTesting()
{
    std::lock_guard lock(g_runningMutex);
    // Lets new exchanges run again; tokens already cancelled stay so.
    g_allCancelled = false;
}

QByteArray http_header_value(const HttpHeaders &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return QByteArray();
}

void HttpCancelToken::cancel()
{
    std::lock_guard lock(m_mutex);
    // Set before the wake-up, so the woken loop finds it. Nothing clears it: a cancelled token
    // refuses each later transfer that uses it.
    m_cancelled = true;
    if (m_multi)
        platform::curl::api().multi_wakeup(static_cast<CURLM *>(m_multi));
}

void HttpCancelToken::attach(void *multi)
{
    std::lock_guard lock(m_mutex);
    m_multi = multi;
}

void HttpCancelToken::detach()
{
    // Waits for a cancel that is just waking the handle. runExchange calls this before CurlHandles
    // frees the multi handle, so no later cancel touches a dead one.
    std::lock_guard lock(m_mutex);
    m_multi = nullptr;
}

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
    HttpTransfer t;
    t.url = url;
    t.timeoutMs = timeoutMs;
    t.headers = headers;
    return transfer(t);
}

HttpReply HttpClient::post(
    const QString &url, const QByteArray &body, int timeoutMs, const HttpHeaders &headers)
{
    HttpTransfer t;
    t.url = url;
    t.post = true;
    t.body = body;
    t.timeoutMs = timeoutMs;
    t.headers = headers;
    return transfer(t);
}

HttpReply HttpClient::transfer(const HttpTransfer &transfer)
{
    // Every exchange carries a cancel token, so that cancelAll reaches it too.
    HttpTransfer t = transfer;
    if (!t.cancel)
        t.cancel = std::make_shared<HttpCancelToken>();
    const RunningExchange running(t.cancel);
    HttpReply reply;
    // A refused exchange returns the default reply: no transport, status 0. Only the cancelled
    // mark tells a cancel from an unsendable URL.
    if (!isSendableUrl(t.url) || (t.cancel && t.cancel->isCancelled())) {
        reply.cancelled = t.cancel && t.cancel->isCancelled();
        return reply;
    }
    CurlHandles h;
    if (!h.curl || !h.multi)
        return reply;

    const QByteArray urlBytes = t.url.toLatin1();
    setRequestOptions(h, t, urlBytes);
    QByteArray range;
    setRange(h.curl, t, range);
    setHeaderOptions(h, t);
    // Curl holds raw pointers to this and, through it, to t and reply; all of them must stay in
    // place until runExchange returns.
    Exchange x { &t, &reply, h.curl, {}, false };
    platform::curl::api().easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, onBodyBytes);
    platform::curl::api().easy_setopt(h.curl, CURLOPT_WRITEDATA, &x);
    platform::curl::api().easy_setopt(h.curl, CURLOPT_HEADERFUNCTION, onHeaderLine);
    platform::curl::api().easy_setopt(h.curl, CURLOPT_HEADERDATA, &x);

    const CURLcode result = runExchange(h, t, reply);
    // Read before the result is judged, so a failed exchange can still carry a status: a body over
    // the limit may leave 200 with transportOk false. Callers must look at transportOk first.
    platform::curl::api().easy_getinfo(h.curl, CURLINFO_RESPONSE_CODE, &reply.status);
    if (result != CURLE_OK) {
        reply.timedOut = result == CURLE_OPERATION_TIMEDOUT;
        // A partial body must not pass for an answer. Bytes already given to an onBody receiver
        // are not taken back.
        reply.body.clear();
        return reply;
    }
    // Says only that the exchange was completed; a 404 reply gets here too.
    reply.transportOk = true;
    return reply;
}
