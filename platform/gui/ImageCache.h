#pragma once

#include <QImage>
#include <QString>

#include <functional>

namespace platform {

// Pictures fetched by URL: kept decoded in memory and as files on disk named by the MD5 of their key
// text (the URL for downloads). Completions always run on the main thread.
class ImageCache
{
public:
    using Completion = std::function<void(const QImage &image)>;

    virtual ~ImageCache() = default;

    static ImageCache *sharedInstance();
    // Installs a cache for the process (tests); nullptr restores the shared libcurl one.
    static void setInstance(ImageCache *cache);

    // The lookups and the store are safe from any thread. A disk hit is also kept in memory.
    virtual QImage imageFromMemoryCacheForKey(const QString &key) = 0;
    virtual QImage imageFromDiskCacheForKey(const QString &key) = 0;
    virtual void storeImage(const QImage &image, const QString &key) = 0;
    virtual void removeImageForKey(const QString &key) = 0;

    // Fetches and decodes the picture at the URL on the calling thread (a worker, never the main
    // thread); a null image on any failure. Nothing is stored.
    virtual QImage loadImageSync(const QString &url) = 0;
    // The cached picture of the URL, else a download on a worker thread that stores what it decoded.
    // done gets a null image when the picture could not be had.
    virtual void loadImage(const QString &url, Completion done) = 0;
    // The User-Agent line every download carries (the app's own).
    virtual void setUserAgent(const QString &userAgent) = 0;
};

} // namespace platform
