/*
 * Looks an image up in memory, then on disk, then over HTTP, with the URL as the cache key.
 * loadImage runs that chain on a background queue and answers on the main thread; a disk hit is
 * copied into memory, a download into both caches. The mutex covers just the memory cache and the
 * user agent, so file and network work never hold it.
 */
#include "platform/gui/CurlImageCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QImageReader>
#include <QSaveFile>

#include "platform/Curl.h"

#include <mutex>

#include "platform/Dispatch.h"
#include "platform/Paths.h"

namespace platform {

namespace {

// Decoding a hostile file must not allocate without limit either.
constexpr int kDecodeAllocationLimitMiB = 64;

// Collects one transfer; appendBody reaches it through the user pointer.
struct Body
{
    QByteArray bytes;
    qint64 limit = 0;
    bool tooLarge = false;
};

// Checks before appending, so the buffer never passes the limit: with a limit of 1000 and 900
// bytes held, a chunk of 100 is taken and one of 101 refused. Returning fewer bytes than were
// offered makes curl fail the transfer.
size_t appendBody(char *data, size_t size, size_t count, void *user)
{
    auto *body = static_cast<Body *>(user);
    const qint64 n = qint64(size * count);
    if (body->bytes.size() + n > body->limit) {
        body->tooLarge = true;
        return 0; // aborts the transfer
    }
    body->bytes.append(data, n);
    return size_t(n);
}

// The format is recognised from the bytes themselves. Data that cannot be decoded, or needs more
// memory than the limit, gives a null image.
QImage decodeImage(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kDecodeAllocationLimitMiB);
    return reader.read();
}

// Counted in KiB, with at least 1 so that small images still weigh something: 400 bytes cost 1,
// and 4,000,000 bytes cost 3906.
int costKiB(const QImage &image)
{
    return int(qMax<qsizetype>(1, image.sizeInBytes() / 1024));
}

} // namespace

CurlImageCache::CurlImageCache(const QString &folder)
    : m_folder(folder)
{
}

void CurlImageCache::setUserAgent(const QString &userAgent)
{
    QMutexLocker lock(&m_mutex);
    m_userAgent = userAgent.toUtf8();
}

QString CurlImageCache::folder() const
{
    return m_folder.isEmpty() ? cachesDir() + QStringLiteral("/ImageCache") : m_folder;
}

QString CurlImageCache::pathForKey(const QString &key) const
{
    // A URL may hold slashes or be very long; the digest turns any key into a plain file name of
    // 32 hex digits.
    const QByteArray digest = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex();
    return folder() + u'/' + QString::fromLatin1(digest);
}

void CurlImageCache::remember(const QString &key, const QImage &image)
{
    QMutexLocker lock(&m_mutex);
    // The cache owns the heap object, which shares its pixels with the caller's image until one of
    // them is modified.
    m_memory.insert(key, new QImage(image), costKiB(image));
}

QImage CurlImageCache::imageFromMemoryCacheForKey(const QString &key)
{
    QMutexLocker lock(&m_mutex);
    const QImage *image = m_memory.object(key);
    // Copied while the lock is held, since an insert from another thread could evict and delete
    // the cached object.
    return image ? *image : QImage();
}

QImage CurlImageCache::imageFromDiskCacheForKey(const QString &key)
{
    if (key.isEmpty())
        return QImage();
    QImage image = imageFromMemoryCacheForKey(key);
    if (!image.isNull())
        return image;
    QFile file(pathForKey(key));
    if (!file.open(QIODevice::ReadOnly))
        return QImage();
    image = decodeImage(file.readAll());
    // A file that does not decode is not remembered; loadImage then sees a null image and
    // downloads it again.
    if (!image.isNull())
        remember(key, image);
    return image;
}

void CurlImageCache::storeImage(const QImage &image, const QString &key)
{
    // A failed download arrives here as a null image and leaves no entry, so the next request
    // tries again.
    if (image.isNull() || key.isEmpty())
        return;
    remember(key, image);
    if (!ensureDir(folder()))
        return;
    // The data replaces the old file only on commit; a failed save leaves the earlier file as it
    // was.
    QSaveFile file(pathForKey(key));
    if (file.open(QIODevice::WriteOnly) && image.save(&file, "PNG"))
        file.commit();
}

void CurlImageCache::removeImageForKey(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        m_memory.remove(key);
    }
    QFile::remove(pathForKey(key));
}

QImage CurlImageCache::loadImageSync(const QString &url)
{
    if (url.isEmpty())
        return QImage();
    CURL *curl = platform::curl::api().easy_init();
    if (!curl)
        return QImage();
    QByteArray userAgent;
    {
        QMutexLocker lock(&m_mutex);
        userAgent = m_userAgent;
    }
    const QByteArray urlBytes = url.toUtf8();
    Body body;
    body.limit = m_maxDownloadBytes;
    platform::curl::api().easy_setopt(curl, CURLOPT_URL, urlBytes.constData());
    platform::curl::api().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes as the first URL.
    platform::curl::api().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    platform::curl::api().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    platform::curl::api().easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    // Keeps curl's timeouts from using signals, which matters because this runs on worker threads.
    platform::curl::api().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    platform::curl::api().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    platform::curl::api().easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // A status of 400 or above fails the transfer, so an error page never reaches the decoder.
    platform::curl::api().easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    // Refuses a body whose announced size is over the limit; appendBody catches one whose size was
    // not announced.
    platform::curl::api().easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(body.limit));
    platform::curl::api().easy_setopt(curl, CURLOPT_USERAGENT, userAgent.constData());
    platform::curl::api().easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    platform::curl::api().easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = platform::curl::api().easy_perform(curl);
    platform::curl::api().easy_cleanup(curl);
    if (result != CURLE_OK || body.tooLarge)
        return QImage();
    return decodeImage(body.bytes);
}

void CurlImageCache::loadImage(const QString &url, Completion done)
{
    // The task uses this object, so the cache must outlive its running loads. The callback also
    // runs after a failure, with a null image.
    dispatch_global_async([this, url, done = std::move(done)] {
        QImage image = imageFromDiskCacheForKey(url);
        if (image.isNull()) {
            image = loadImageSync(url);
            storeImage(image, url);
        }
        dispatch_main_async([done, image] {
            if (done)
                done(image);
        });
    });
}

} // namespace platform
