/*
 * Answers a lookup from disk or, failing that, downloads the response for a later one.
 * dataFromRequest() checks the stored files, marks the URL in the shared running map and has
 * startFetch() pass the download to a background worker. The worker writes the files and then
 * clears the mark. File names are hashes of the fully encoded URL text, so storing, finding and
 * removing must all build that text alike.
 */
#include "core/VoxlWebCache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtDebug>

#include <mutex>

#include "core/CommonHelpers.h"
#include "core/HttpClient.h"
#include "core/WebApi.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/TimerSource.h"

// The caller's thread and the workers both change running, so it is touched under mutex. A lookup
// tests for the key alone: an entry set to false would hold back a fetch too.
struct VoxlWebCache::Fetches
{
    mutable std::mutex mutex;
    QVariantMap running;
};

namespace {

constexpr int kFetchSeconds = 30;

double nowSecs()
{
    return double(platform::TimerSource::instance()->nowMs()) / 1000.0;
}

bool writeAtomically(const QString &path, const QByteArray &data)
{
    // QSaveFile writes to a temporary file and renames it in commit(), so a reader never meets a
    // half-written body and a short write leaves the old file in place.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

} // namespace

VoxlWebCache::VoxlWebCache(const QString &diskPath, int cacheTime)
    : m_cacheTime(cacheTime)
    , m_diskPath(diskPath.isEmpty() ? platform::cachesDir() : diskPath)
    , m_fetches(std::make_shared<Fetches>())
{
}

VoxlWebCache::~VoxlWebCache() = default;

QString VoxlWebCache::cacheFolder()
{
    return QStringLiteral("URLCACHE");
}

void VoxlWebCache::deleteCacheFolder()
{
    QDir(m_diskPath + u'/' + cacheFolder()).removeRecursively();
}

QString VoxlWebCache::cacheFilePath(const QString &name) const
{
    const QString folder = m_diskPath + u'/' + cacheFolder();
    // Tested on each call, so the folder comes back after deleteCacheFolder().
    if (!QFileInfo(folder).isDir()) {
        QFile::remove(folder); // a plain file in the folder's place
        QDir().mkpath(folder);
    }
    return QStringLiteral("%1/%2").arg(folder, name);
}

QString VoxlWebCache::cacheRequestFileName(const QString &url)
{
    return md5Hash(url);
}

QString VoxlWebCache::cacheRequestOtherInfoFileName(const QString &url)
{
    return md5Hash(QStringLiteral("%1-otherInfo").arg(url));
}

QString VoxlWebCache::sha1(const QString &text)
{
    const QByteArray bytes = text.toUtf8().left(text.size());
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

QString VoxlWebCache::md5Hash(const QString &text)
{
    return md5_hex(text);
}

QVariantMap VoxlWebCache::responseDictionary() const
{
    std::lock_guard lock(m_fetches->mutex);
    return m_fetches->running;
}

void VoxlWebCache::setResponseDictionary(const QVariantMap &map)
{
    std::lock_guard lock(m_fetches->mutex);
    // Replaces the marks of running fetches as well: a URL left out may be fetched a second time,
    // and one added is not fetched until its mark goes.
    m_fetches->running = map;
}

std::optional<CachedUrlResponse> VoxlWebCache::cachedResponseForRequest(
    const QUrl &url, const QByteArray &method)
{
    // Only GET responses are kept; nothing is stored for any other method, so nothing is answered.
    if (method != "GET")
        return std::nullopt;
    return dataFromRequest(url);
}

void VoxlWebCache::removeAllCachedResponses()
{
    deleteCacheFolder();
}

void VoxlWebCache::removeCachedResponseForRequest(const QUrl &url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    QFile::remove(cacheFilePath(cacheRequestFileName(text)));
    QFile::remove(cacheFilePath(cacheRequestOtherInfoFileName(text)));
}

std::optional<CachedUrlResponse> VoxlWebCache::dataFromRequest(const QUrl &url)
{
    const QString text = url.toString(QUrl::FullyEncoded);
    const QString dataPath = cacheFilePath(cacheRequestFileName(text));
    const QString infoPath = cacheFilePath(cacheRequestOtherInfoFileName(text));
    // One reading serves both the expiry test and the new fetch, so a response's age counts from
    // its request, not from its arrival.
    const double now = nowSecs();

    if (QFileInfo::exists(dataPath)) {
        const QVariantMap info = platform::PropertyList::read(infoPath).value_or(QVariantMap());
        // The fraction is cut off: stored at 1000.9 with a cacheTime of 60, a response is served
        // up to 1060.0 and has expired at 1060.5. Without a readable time this is 0.
        const qint64 stored = qint64(info.value(QStringLiteral("time")).toString().toDouble());
        if (m_cacheTime < 1 || double(stored + m_cacheTime) >= now) {
            qDebug().noquote() << "data from cache ..." << text;
            QFile file(dataPath);
            // If the file can't be opened, control falls through to a fetch, as on a miss.
            if (file.open(QIODevice::ReadOnly)) {
                CachedUrlResponse response;
                response.url = url;
                response.data = file.readAll();
                response.mimeType = info.value(QStringLiteral("MIMEType")).toString();
                response.expectedContentLength = response.data.size();
                response.textEncodingName = info.value(QStringLiteral("textEncodingName")).toString();
                return response;
            }
        } else {
            qDebug().noquote() << "cache expire ... " << text;
            QFile::remove(dataPath);
            QFile::remove(infoPath);
        }
    }
    {
        // Test and insert share one lock, so two lookups missing at the same moment start a single
        // fetch.
        std::lock_guard lock(m_fetches->mutex);
        if (m_fetches->running.contains(text))
            return std::nullopt;
        m_fetches->running.insert(text, true);
    }
    startFetch(text, now);
    return std::nullopt;
}

void VoxlWebCache::startFetch(const QString &url, double startSecs)
{
    const QString dataPath = cacheFilePath(cacheRequestFileName(url));
    const QString infoPath = cacheFilePath(cacheRequestOtherInfoFileName(url));
    // The paths are worked out beforehand and everything is captured by value, without this,
    // because the cache may be destroyed before the worker ends. A later setDiskPath() does not
    // redirect a running fetch.
    platform::dispatch_global_async([fetches = m_fetches, url, startSecs, dataPath, infoPath] {
        const HttpReply reply = HttpClient::get(
            url, webApiTimeoutMs(kFetchSeconds), { { "User-Agent", user_agent_string().toUtf8() } });
        // Only a complete 2xx answer is worth keeping; an error page would be served for its lifetime.
        const bool ok = reply.transportOk && reply.status >= 200 && reply.status < 300;
        if (!ok) {
            qDebug().noquote() << "error :" << (reply.transportOk ? reply.status : -1L);
            qDebug().noquote() << "not cached:" << url;
        }
        qDebug().noquote() << "get request ... " << url;
        if (ok) {
            const QString type = QString::fromLatin1(http_header_value(reply.headers, "Content-Type"));
            // For example, text/html; charset="utf-8" gives the type text/html and the encoding
            // utf-8; mid(8) skips the eight characters of "charset=".
            const QString mime = type.section(u';', 0, 0).trimmed();
            QString encoding;
            for (const QString &param : type.split(u';').mid(1)) {
                if (param.trimmed().startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
                    encoding = param.trimmed().mid(8).remove(u'"');
            }
            const QVariantMap info { { QStringLiteral("time"), QString::asprintf("%f", startSecs) },
                { QStringLiteral("MIMEType"), mime }, { QStringLiteral("textEncodingName"), encoding } };
            // The information goes first because a lookup tests for the data file: in the other
            // order it could find a body without its time and treat it as expired.
            platform::PropertyList::write(infoPath, info);
            writeAtomically(dataPath, reply.body);
        }
        // Cleared after a failure too, so the next lookup tries again, and only after the writes,
        // so no second fetch starts while they are under way.
        std::lock_guard lock(fetches->mutex);
        fetches->running.remove(url);
    });
}
