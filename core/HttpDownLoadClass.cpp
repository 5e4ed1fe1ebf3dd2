/*
 * Queues downloads and tracks how far each has come, under its key. The response headers store the
 * total, each arriving piece adds to a count in m_counts, and the delegate gets the resulting
 * fraction. While bytes arrive the settings store is written only about once a second, so
 * finishing, failing and cancelling all go through settleCount to save the rest.
 */
#include "core/HttpDownLoadClass.h"

#include "core/HttpBaseClass.h"
#include "core/UserInfoManager.h"
#include "core/WebApi.h"
#include "platform/TimerSource.h"

namespace {

const QString kDownLoadType = QStringLiteral("downLoadType");
constexpr int kDownloadSeconds = 15;
constexpr std::int64_t kStoreCountEveryMs = 1000;

QString keyOf(const HttpRequest *request)
{
    return request->userInfo().value(kDownLoadKey).toString();
}

QString decimalText(double value)
{
    // Always six decimals: 0.5 becomes "0.500000".
    return QString::asprintf("%f", value);
}

// "skinDownLoadType" 2 in the key's record of "ThemeInfo" marks a download that starts its count afresh.
bool startsAfresh(const QString &key)
{
    const auto themes = UserInfoManager::sharedInstance()->getThemeInfo();
    return themes && themes->value(key).toMap().value(QStringLiteral("skinDownLoadType")).toInt() == 2;
}

} // namespace

HttpDownLoadClass::HttpDownLoadClass()
    : m_downloadQueue(HttpBaseClass::newTransferQueue())
{
}

HttpDownLoadClass::~HttpDownLoadClass()
{
    cancelAllRequest();
}

void HttpDownLoadClass::cancelAllRequest()
{
    // settleCount erases the entry it is given, which ends the loop. It saves the counts of
    // unfinished downloads.
    while (!m_counts.empty())
        settleCount(m_counts.begin()->first);
    // With the member now null, enqueue silently drops later requests.
    auto queue = std::move(m_downloadQueue);
    if (!queue)
        return;
    for (const auto &request : queue->operations())
        request->clearDelegatesAndCancel();
}

void HttpDownLoadClass::enqueue(const std::shared_ptr<HttpRequest> &request)
{
    if (m_downloadQueue)
        m_downloadQueue->addOperation(request);
}

// The simple form: no destination path, no resuming and no progress delegate.
void HttpDownLoadClass::requestDownLoad(
    const QString &url, const QString &downLoadType, const QString &downLoadKey)
{
    auto request = std::make_shared<HttpRequest>(url);
    request->setTimeOutMs(webApiTimeoutMs(kDownloadSeconds));
    request->setUserAgentString(HttpRequest::defaultUserAgentString());
    request->setDelegate(this);
    request->setUserInfo({ { kDownLoadType, downLoadType }, { kDownLoadKey, downLoadKey } });
    enqueue(request);
}

void HttpDownLoadClass::requestDownLoadSupportContinue(const QString &url, const QString &downLoadType,
    const QString &downLoadKey, const QString &savePath, const QString &tempPath)
{
    auto request = std::make_shared<HttpRequest>(url);
    request->setTimeOutMs(webApiTimeoutMs(kDownloadSeconds));
    request->setUserAgentString(HttpRequest::defaultUserAgentString());
    request->setDelegate(this);
    request->setDownloadProgressDelegate(this);
    request->setDownloadDestinationPath(savePath);
    request->setTemporaryFileDownloadPath(tempPath);
    request->setAllowResumeForFileDownloads(true);
    // A key that is not a number gives tag 0; lookups in this class go by the user info instead.
    request->setTag(downLoadKey.toInt());
    request->setUserInfo({ { kDownLoadKey, downLoadKey }, { kDownLoadType, downLoadType } });
    enqueue(request);
}

void HttpDownLoadClass::cancelCurrentDownLoad(const QString &key)
{
    if (!m_downloadQueue)
        return;
    for (const auto &request : m_downloadQueue->operations()) {
        if (keyOf(request.get()) == key) {
            // The delegate is cleared before the count is saved, and it is not told of the cancel.
            request->clearDelegatesAndCancel();
            settleCount(key);
            return;
        }
    }
}

// The percentage is empty until storeCount has first run for the key, which marks a first start.
// On resuming, the reply's length covers only the remainder: with 400 of 1000 bytes present it
// says 600, which would spoil the fraction.
void HttpDownLoadClass::requestDidReceiveResponseHeaders(HttpRequest *request, const HttpHeaders &)
{
    const QString key = keyOf(request);
    auto *store = UserInfoManager::sharedInstance();
    // A resumed download keeps the total of its first start.
    if (store->getTotalPercentage(key).isEmpty())
        store->setTotalProgress(decimalText(double(request->contentLength())), key);
}

void HttpDownLoadClass::requestDidReceiveBytes(HttpRequest *request, qint64 bytes)
{
    const QString key = keyOf(request);
    auto *store = UserInfoManager::sharedInstance();
    const double total = store->getTotalProgress(key).toDouble();
    // The first piece of a run takes the stored count as its base; later pieces add up in memory,
    // so the store may lag behind.
    auto [entry, first] = m_counts.try_emplace(key);
    Count &count = entry->second;
    if (first)
        count.bytes = store->getProgress(key).toDouble();
    count.bytes = startsAfresh(key) ? double(bytes) : double(bytes) + count.bytes;
    // A total that is unknown (0) or a stale count never yields a fraction outside 0 to 1.
    count.fraction = total > 0 ? qBound(0.0, count.bytes / total, 1.0) : 0.0;
    const std::int64_t now = platform::TimerSource::instance()->nowMs();
    // The first piece is written at once, later ones when 1000 ms have passed since the last
    // write.
    if (!count.stored || now - count.storedAtMs >= kStoreCountEveryMs) {
        count.storedAtMs = now;
        storeCount(key, count);
    }
    // Not held back like the store: the delegate hears of each piece.
    setProgress(count.fraction, key);
}

void HttpDownLoadClass::storeCount(const QString &key, Count &count)
{
    auto *store = UserInfoManager::sharedInstance();
    store->setProgress(decimalText(count.bytes), key);
    // Writing this also makes requestDidReceiveResponseHeaders keep the stored total from now on.
    store->setTotalPercentage(decimalText(count.fraction), key);
    count.stored = true;
}

void HttpDownLoadClass::settleCount(const QString &key)
{
    const auto it = m_counts.find(key);
    if (it == m_counts.end())
        return;
    storeCount(key, it->second);
    // Must come last, because cancelAllRequest passes a key that lives inside this very entry.
    m_counts.erase(it);
}

void HttpDownLoadClass::requestFailed(HttpRequest *request)
{
    // Saved before the delegate is called, so a delegate that reads the store finds the final
    // count. Without an entry nothing is written.
    settleCount(keyOf(request));
    if (m_delegate)
        m_delegate->requestFailed(request);
}

void HttpDownLoadClass::requestFinished(HttpRequest *request)
{
    settleCount(keyOf(request));
    if (m_delegate)
        m_delegate->requestFinished(request);
}

void HttpDownLoadClass::setProgress(double fraction, const QString &key)
{
    if (m_delegate)
        m_delegate->setProgress(fraction, key);
}
