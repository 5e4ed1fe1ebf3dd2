#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <memory>
#include <optional>

// A response handed back from the disk cache.
struct CachedUrlResponse
{
    QUrl url;
    QByteArray data;
    QString mimeType;
    qint64 expectedContentLength = 0;
    QString textEncodingName;
};

// Keeps the bodies of GET responses as files in "URLCACHE" inside the disk path (one data file and
// one information file per URL, named by MD5 texts) and hands them back until they are cacheTime
// seconds old. A miss starts a fetch in the background and answers nothing; a later request for the
// URL is answered from disk once that fetch has stored it. Requests of any other method are never
// cached. Time comes from platform::TimerSource, so tests move the clock by hand.
class VoxlWebCache
{
public:
    // diskPath empty: the Caches folder. cacheTime below 1: stored responses never expire.
    VoxlWebCache(const QString &diskPath, int cacheTime);
    ~VoxlWebCache();
    VoxlWebCache(const VoxlWebCache &) = delete;
    VoxlWebCache &operator=(const VoxlWebCache &) = delete;

    std::optional<CachedUrlResponse> cachedResponseForRequest(const QUrl &url, const QByteArray &method);
    void removeAllCachedResponses();
    void removeCachedResponseForRequest(const QUrl &url);
    static QString cacheFolder();
    void deleteCacheFolder();
    // The path of the name inside the cache folder, creating the folder when it is missing.
    QString cacheFilePath(const QString &name) const;
    static QString cacheRequestFileName(const QString &url);
    static QString cacheRequestOtherInfoFileName(const QString &url);
    std::optional<CachedUrlResponse> dataFromRequest(const QUrl &url);
    // SHA-1 over as many leading UTF-8 bytes as the text has characters.
    static QString sha1(const QString &text);
    static QString md5Hash(const QString &text);

    int cacheTime() const { return m_cacheTime; }
    void setCacheTime(int seconds) { m_cacheTime = seconds; }
    QString diskPath() const { return m_diskPath; }
    void setDiskPath(const QString &path) { m_diskPath = path; }
    // URL text → true for every fetch that is running.
    QVariantMap responseDictionary() const;
    void setResponseDictionary(const QVariantMap &map);

private:
    struct Fetches;
    void startFetch(const QString &url, double startSecs);

    int m_cacheTime = 0;
    QString m_diskPath;
    // Shared with the running fetches, which may end after the cache is gone.
    std::shared_ptr<Fetches> m_fetches;
};
