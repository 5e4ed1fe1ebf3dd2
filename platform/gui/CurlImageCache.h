#pragma once

#include <QCache>
#include <QMutex>

#include "platform/gui/ImageCache.h"

namespace platform {

// The Linux image cache: libcurl on the shared worker pool, decoded pictures in a bounded memory
// cache and as PNG files under $VOXLIN_HOME/Caches/ImageCache.
class CurlImageCache : public ImageCache
{
public:
    static constexpr qint64 kDefaultMaxDownloadBytes = 8 * 1024 * 1024;
    static constexpr int kMemoryLimitKiB = 32 * 1024;

    // folder empty: $VOXLIN_HOME/Caches/ImageCache, made on first store.
    explicit CurlImageCache(const QString &folder = QString());

    QImage imageFromMemoryCacheForKey(const QString &key) override;
    QImage imageFromDiskCacheForKey(const QString &key) override;
    void storeImage(const QImage &image, const QString &key) override;
    void removeImageForKey(const QString &key) override;
    QImage loadImageSync(const QString &url) override;
    void loadImage(const QString &url, Completion done) override;

    QString pathForKey(const QString &key) const;
    // A reply larger than this is abandoned; a peer cannot make us hold more.
    void setMaxDownloadBytes(qint64 bytes) { m_maxDownloadBytes = bytes; }
    void setUserAgent(const QString &userAgent) override;

private:
    QString folder() const;
    void remember(const QString &key, const QImage &image);

    QString m_folder;
    qint64 m_maxDownloadBytes = kDefaultMaxDownloadBytes;
    mutable QMutex m_mutex;
    QCache<QString, QImage> m_memory { kMemoryLimitKiB };
    QByteArray m_userAgent = "Voxlin";
};

} // namespace platform
