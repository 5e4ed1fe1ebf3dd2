/*
 * Loads pictures through the cache from a small HTTP server on the same machine and checks what
 * ends up in memory, on disk or nowhere. The server runs on its own thread, while the cache's
 * callback must arrive on the main thread, so loadThroughCache waits with waitUntil and turns each
 * load into a plain call with a result. Further cache objects stand for a new process: they start
 * with empty memory and share just the folder on disk.
 */
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <httplib.h>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

#include "platform/gui/CurlImageCache.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"
#include "support/TestUtil.h"

namespace {

// Encodes a picture of one colour as PNG in memory, so the served bytes are real and decode to a
// known colour.
QByteArray pngBytes(QColor color, QSize size = QSize(6, 4))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A picture server on an ephemeral loopback port, counting the requests it answers.
class PictureServer
{
public:
    // The handlers are set up before the thread starts, so no request can meet a half-prepared
    // server. The red picture is encoded once and captured by value, as the handler outlives this
    // constructor.
    PictureServer()
    {
        const std::string red = pngBytes(Qt::red).toStdString();
        m_server.Get("/red.png", [this, red](const httplib::Request &, httplib::Response &res) {
            ++hits;
            res.set_content(red, "image/png");
        });
        m_server.Get("/big.png", [](const httplib::Request &, httplib::Response &res) {
            // Noise does not compress: this reply is far beyond the bound the test sets.
            QImage noise(200, 200, QImage::Format_RGB32);
            // A fixed seed gives the same noise, and so the same reply size, on each run.
            QRandomGenerator random(7);
            for (int y = 0; y < noise.height(); ++y)
                for (int x = 0; x < noise.width(); ++x)
                    noise.setPixel(x, y, random.generate());
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            noise.save(&buffer, "PNG");
            res.set_content(bytes.toStdString(), "image/png");
        });
        m_server.Get("/text", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("not a picture", "text/plain");
        });
        // The body is a valid picture, so a null result can come only from the status and not from
        // decoding.
        m_server.Get("/missing.png", [](const httplib::Request &, httplib::Response &res) {
            res.status = 404;
            res.set_content(pngBytes(Qt::green).toStdString(), "image/png");
        });
        // The system picks a free port, so test runs side by side do not collide; url() puts it
        // into the address.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // The socket listens from bind on, so requests queue until the loop runs.
    }
    ~PictureServer()
    {
        // Stopping makes the listen call return and the thread end. The join has to follow,
        // because destroying a std::thread that is still joinable ends the process.
        m_server.stop();
        m_thread.join();
    }
    QString url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }

    // Raised by the /red.png handler alone. It is atomic because the server's threads write it
    // while the test reads it.
    std::atomic<int> hits { 0 };

private:
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Returns the loaded picture, or a null one if the load failed. The callback sets done last, so
// the result is in place when the wait ends.
QImage loadThroughCache(platform::CurlImageCache &cache, const QString &url)
{
    bool done = false;
    QImage result;
    cache.loadImage(url, [&](const QImage &image) {
        EXPECT_TRUE(platform::isMainThread());
        result = image;
        done = true;
    });
    EXPECT_TRUE(testutil::waitUntil([&] { return done; }));
    return result;
}

} // namespace

TEST(ImageCache, DownloadsOnceThenAnswersFromMemoryAndDisk)
{
    PictureServer server;
    platform::CurlImageCache cache;
    const QString url = server.url("/red.png");

    const QImage first = loadThroughCache(cache, url);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(server.hits.load(), 1);

    // The file is named by the MD5 of the URL, under the caches folder.
    const QString md5
        = QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Md5).toHex());
    EXPECT_EQ(cache.pathForKey(url), platform::cachesDir() + "/ImageCache/" + md5);
    EXPECT_TRUE(QFile::exists(cache.pathForKey(url)));

    EXPECT_FALSE(loadThroughCache(cache, url).isNull());
    EXPECT_EQ(server.hits.load(), 1) << "a cached picture is not fetched again";

    // A new cache (a new process) finds it on disk.
    platform::CurlImageCache fresh;
    // Memory is asked first, while it is still empty. The disk lookup that follows also puts the
    // picture into memory, which the last check shows.
    EXPECT_TRUE(fresh.imageFromMemoryCacheForKey(url).isNull());
    EXPECT_EQ(fresh.imageFromDiskCacheForKey(url).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(fresh.imageFromMemoryCacheForKey(url).isNull());
}

TEST(ImageCache, StoresAndRemovesDecodedImagesByKeyText)
{
    platform::CurlImageCache cache;
    QImage image(3, 3, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    cache.storeImage(image, "any key text");
    // A temporary cache has nothing in memory, so this answer can come only from the file.
    EXPECT_EQ(platform::CurlImageCache().imageFromDiskCacheForKey("any key text").pixelColor(2, 2),
        QColor(Qt::blue));
    cache.removeImageForKey("any key text");
    EXPECT_TRUE(cache.imageFromDiskCacheForKey("any key text").isNull());
    EXPECT_TRUE(cache.imageFromDiskCacheForKey("").isNull());
}

TEST(ImageCache, FailuresGiveNullImagesAndStoreNothing)
{
    PictureServer server;
    platform::CurlImageCache cache;
    // 2048 bytes lie far below the noise picture, whose 200 x 200 pixels hold about 120,000 random
    // bytes, and well above the 6 x 4 red one.
    cache.setMaxDownloadBytes(2048);
    struct Case
    {
        QString url;
        const char *why;
    };
    const Case cases[] = {
        { server.url("/big.png"), "reply larger than the download bound" },
        { server.url("/text"), "content that does not decode" },
        { server.url("/missing.png"), "HTTP error status" },
        { QStringLiteral("http://127.0.0.1:1/none.png"), "nothing listening" },
        { QStringLiteral("file:///etc/hostname"), "scheme other than http(s)" },
        { QString(), "empty URL" },
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(loadThroughCache(cache, c.url).isNull()) << c.why;
        // A failed load must leave no file, or a later lookup would find it in place of the
        // picture.
        EXPECT_FALSE(QFile::exists(cache.pathForKey(c.url))) << c.why;
    }
    // Run on the same cache after the failures, this shows that neither they nor the bound stop a
    // good download.
    EXPECT_FALSE(loadThroughCache(cache, server.url("/red.png")).isNull()) << "small pictures still load";
}
