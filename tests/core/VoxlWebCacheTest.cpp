// The GET response disk cache against the local service, on a clock the test moves.
#include <QFile>

#include "core/CommonHelpers.h"
#include "core/VoxlWebCache.h"
#include "platform/TimerSource.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"

namespace {

// Expiry is reached by moving a manual clock rather than by waiting. The clock is a fixture member
// installed as the process-wide timer source, so it has to be taken out again before the fixture
// goes.
class WebCache : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        // Moved before it is installed, so the cache never reads the clock's starting value.
        clock.advance(1'700'000'000'000);
        platform::TimerSource::setInstance(&clock);
    }
    void TearDown() override
    {
        // Clears the global pointer while the clock is still alive; the base tear-down then runs
        // without it.
        platform::TimerSource::setInstance(nullptr);
        WebServiceFixture::TearDown();
    }

    // Each n gives its own cache entry, while the path stays the same, so one fault on that path
    // can hit any of them.
    QUrl url(int n) const
    {
        return QUrl(server.baseUrl() + QStringLiteral("/system/upgrate.php?n=%1").arg(n));
    }

    // A miss starts a fetch; waits until it has stored (or dropped) the response.
    static bool missAndFetch(VoxlWebCache &cache, const QUrl &u)
    {
        // A hit starts no fetch, so it returns false and the caller's ASSERT_TRUE reports an entry
        // that should not have been there.
        if (cache.cachedResponseForRequest(u, "GET"))
            return false;
        // An empty dictionary means no fetch is under way. It does not tell a stored response from
        // a dropped one; only another lookup does.
        return testutil::waitUntil([&] { return cache.responseDictionary().isEmpty(); });
    }

    platform::ManualTimerSource clock;
    const QString folder = testutil::homeDir() + QStringLiteral("/web");
};

TEST_F(WebCache, StoredResponseIsAnsweredUntilItExpires)
{
    struct Case
    {
        const char *label;
        int cacheTime;
        qint64 laterMs;
        bool hit;
    };
    // The cache time is in seconds and the advance in milliseconds: with 60, an entry 60'000 ms
    // old still answers and one 61'000 ms old does not. With 0, even 365 days later is a hit.
    const Case cases[] = {
        { "at the last good second", 60, 60'000, true },
        { "one second later", 60, 61'000, false },
        { "below 1 never expires", 0, 365LL * 86400 * 1000, true },
    };
    // The cases share one folder, so a repeated URL would find the file of the case before and
    // fail missAndFetch.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        VoxlWebCache cache(folder, c.cacheTime);
        const QUrl u = url(++n);
        ASSERT_TRUE(missAndFetch(cache, u));
        // Emptied so that the check after the hit proves it was answered from disk.
        server.clearReceived();

        const auto hit = cache.cachedResponseForRequest(u, "GET");
        ASSERT_TRUE(hit);
        EXPECT_TRUE(isApiReplySuccess(QString::fromUtf8(hit->data)));
        EXPECT_EQ(hit->expectedContentLength, hit->data.size());
        EXPECT_EQ(hit->mimeType, QStringLiteral("application/json"));
        EXPECT_EQ(hit->textEncodingName, QStringLiteral("utf-8"));
        EXPECT_TRUE(server.received().isEmpty());

        clock.advance(c.laterMs);
        const QString dataFile = cache.cacheFilePath(cache.cacheRequestFileName(u.toString()));
        // For an expired entry this lookup also starts the new fetch, which the branch below waits
        // for.
        EXPECT_EQ(cache.cachedResponseForRequest(u, "GET").has_value(), c.hit);
        if (!c.hit) {
            // The stale files are gone and a fresh fetch stores the response again.
            ASSERT_TRUE(testutil::waitUntil([&] { return cache.responseDictionary().isEmpty(); }));
            EXPECT_EQ(server.received().size(), 1);
            EXPECT_TRUE(cache.cachedResponseForRequest(u, "GET"));
        }
        EXPECT_TRUE(QFile::exists(dataFile));
    }
}

TEST_F(WebCache, OnlyGetIsCached)
{
    VoxlWebCache cache(folder, 60);
    const QUrl u = url(1);
    // The lower-case "get" shows that the method is compared with case.
    for (const char *method : { "POST", "PUT", "get" }) {
        SCOPED_TRACE(method);
        EXPECT_FALSE(cache.cachedResponseForRequest(u, method));
        EXPECT_TRUE(cache.responseDictionary().isEmpty());
    }
    EXPECT_TRUE(server.received().isEmpty());

    // Even with the GET response stored, a POST to the same URL is not answered from it.
    ASSERT_TRUE(missAndFetch(cache, u));
    EXPECT_TRUE(cache.cachedResponseForRequest(u, "GET"));
    EXPECT_FALSE(cache.cachedResponseForRequest(u, "POST"));
}

TEST_F(WebCache, ErrorRepliesAreNotKeptAndRemovalForgets)
{
    VoxlWebCache cache(folder, 0);
    // The fault is used up by one request: the first fetch gets the 500, the second a good reply.
    // The second missAndFetch passes only if its lookup misses, which shows the error was not
    // stored.
    server.faults().add(
        { FaultInjector::Kind::ServerError, QString(), QStringLiteral("/system/upgrate.php"), 1, 0 });
    ASSERT_TRUE(missAndFetch(cache, url(1)));
    ASSERT_TRUE(missAndFetch(cache, url(1)));
    EXPECT_TRUE(cache.cachedResponseForRequest(url(1), "GET"));
    // The data file is named by the MD5 text of the URL, inside "URLCACHE".
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/URLCACHE/") + md5_hex(url(1).toString())));

    ASSERT_TRUE(missAndFetch(cache, url(2)));
    cache.removeCachedResponseForRequest(url(1));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/URLCACHE/") + md5_hex(url(1).toString())));
    EXPECT_TRUE(cache.cachedResponseForRequest(url(2), "GET"));
    cache.removeAllCachedResponses();
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/URLCACHE/") + md5_hex(url(2).toString())));
}

TEST(WebCacheNames, DigestsAreLowerCaseHex)
{
    EXPECT_EQ(
        VoxlWebCache::md5Hash(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(VoxlWebCache::sha1(QStringLiteral("abc")),
        QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    // The second file of an entry is named by the digest of the URL text with "-otherInfo" added,
    // so it never shares the data file's name.
    EXPECT_EQ(VoxlWebCache::cacheRequestOtherInfoFileName(QStringLiteral("u")),
        VoxlWebCache::md5Hash(QStringLiteral("u-otherInfo")));
    EXPECT_EQ(VoxlWebCache::cacheFolder(), QStringLiteral("URLCACHE"));
}

} // namespace
