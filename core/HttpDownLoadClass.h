#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <memory>

#include "core/HttpRequestQueue.h"
#include "core/HttpUpLoadClassDelegate.h"

// The downloads of one screen, one at a time: into memory, or into a file that a later request for
// the same paths resumes. Byte counts per download key are kept in the settings store
// ("TOTALPROGRESS…", "PROGRESS…", "Percentage…"), so a resumed download goes on counting where the
// last one stopped and keeps the total of its first start. The counts are kept in memory while bytes
// arrive and stored at most once a second per download (and when it ends or is cancelled), so a fast
// download does not rewrite the settings file for every block. Every report reaches the delegate on
// the user-interface thread.
class HttpDownLoadClass : public HttpRequestDelegate
{
public:
    HttpDownLoadClass();
    ~HttpDownLoadClass() override;
    HttpDownLoadClass(const HttpDownLoadClass &) = delete;
    HttpDownLoadClass &operator=(const HttpDownLoadClass &) = delete;

    // Stops everything without telling the delegate and releases the queue: later requests never run.
    void cancelAllRequest();
    void requestDownLoad(const QString &url, const QString &downLoadType, const QString &downLoadKey);
    void requestDownLoadSupportContinue(const QString &url, const QString &downLoadType,
        const QString &downLoadKey, const QString &savePath, const QString &tempPath);
    // The partial file stays for a later resume; the delegate hears nothing of this download.
    void cancelCurrentDownLoad(const QString &key);

    void requestDidReceiveBytes(HttpRequest *request, qint64 bytes) override;
    void requestDidReceiveResponseHeaders(HttpRequest *request, const HttpHeaders &headers) override;
    void requestFailed(HttpRequest *request) override;
    void requestFinished(HttpRequest *request) override;
    void setProgress(double fraction, const QString &key);

    HttpUpLoadClassDelegate *delegate() const { return m_delegate; }
    void setDelegate(HttpUpLoadClassDelegate *delegate) { m_delegate = delegate; }

private:
    struct Count
    {
        double bytes = 0;
        double fraction = 0;
        std::int64_t storedAtMs = 0;
        bool stored = false;
    };

    void enqueue(const std::shared_ptr<HttpRequest> &request);
    static void storeCount(const QString &key, Count &count);
    // Stores the download's last count and forgets it, so that a later request reads it back.
    void settleCount(const QString &key);

    std::unique_ptr<HttpRequestQueue> m_downloadQueue;
    HttpUpLoadClassDelegate *m_delegate = nullptr;
    std::map<QString, Count> m_counts;
};
