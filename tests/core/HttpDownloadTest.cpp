// Downloads against the local service: resumable files with their byte counts in the settings store,
// in-memory replies, failures and cancels.
#include <QFile>

#include "HttpJobTestSupport.h"
#include "core/HttpDownLoadClass.h"
#include "core/UserInfoManager.h"
#include "platform/TimerSource.h"
#include "support/TestUtil.h"
#include "support/WebServiceFixture.h"

namespace {

// The path alone, without the host: url() puts the base address before it for a download, while
// fault rules take it as it stands.
const QString k64k = QStringLiteral("/resource/sample-64k.bin");

class HttpDownload : public WebServiceFixture
{
protected:
    void SetUp() override
    {
        WebServiceFixture::SetUp();
        downloads.setDelegate(&receiver);
    }

    QString url(const QString &path) const { return server.baseUrl() + path; }
    // The key names both the finished and the partial file. Downloading again under the same key
    // therefore finds the earlier partial file, which is how the resume test picks up where it was
    // cut.
    QString savePath(const QString &key) const
    {
        return testutil::homeDir() + QStringLiteral("/packs/") + key + ".zip";
    }
    QString tempPath(const QString &key) const
    {
        return testutil::homeDir() + QStringLiteral("/tmp/") + key + ".part";
    }

    void download(const QString &path, const QString &key)
    {
        downloads.requestDownLoadSupportContinue(
            url(path), QStringLiteral("1"), key, savePath(key), tempPath(key));
    }

    // More ends than asked for also satisfy the wait, so a test that needs an exact number has to
    // check the size itself.
    bool waitForEnds(int count)
    {
        return testutil::waitUntil([&] { return receiver.ends.size() >= count; });
    }

    // The stored names are the prefix directly followed by the key: "PROGRESS" and "11" give
    // "PROGRESS11".
    static QString stored(const char *prefix, const QString &key)
    {
        return UserInfoManager::sharedInstance()->defaultsValue(QLatin1String(prefix) + key).toString();
    }

    // Declared before downloads, so it is destroyed after it and the delegate pointer stays valid
    // for as long as the download object lives.
    RecordingReceiver receiver;
    HttpDownLoadClass downloads;
};

TEST_F(HttpDownload, FreshDownloadFillsTheProgressKeysUpToOne)
{
    download(QStringLiteral("/resource/sample-1000.bin"), QStringLiteral("11"));
    ASSERT_TRUE(waitForEnds(1));
    ASSERT_TRUE(receiver.ends[0].finished);
    EXPECT_EQ(testutil::readFile(savePath(QStringLiteral("11"))), ServiceFiles::seededBytes(1000));
    EXPECT_FALSE(QFile::exists(tempPath(QStringLiteral("11"))));
    // Counts are kept as text with six decimals, so 1000 bytes must read "1000.000000" and a full
    // download "1.000000".
    EXPECT_EQ(stored("TOTALPROGRESS", QStringLiteral("11")), QStringLiteral("1000.000000"));
    EXPECT_EQ(stored("PROGRESS", QStringLiteral("11")), QStringLiteral("1000.000000"));
    EXPECT_EQ(stored("Percentage", QStringLiteral("11")), QStringLiteral("1.000000"));
    ASSERT_FALSE(receiver.fractions.isEmpty());
    EXPECT_DOUBLE_EQ(receiver.fractions.constLast(), 1.0);
    EXPECT_EQ(receiver.keys.constLast(), QStringLiteral("11"));
    EXPECT_FALSE(receiver.offMainThread);
    EXPECT_EQ(server.received().constLast().userAgent, HttpRequest::defaultUserAgentString());
}

// Each case downloads the same file twice under one key. The first transfer is cut at 30000 bytes
// and must leave a partial file and matching counts; the second must ask for the rest and complete
// the file.
TEST_F(HttpDownload, CutDownloadResumesFromTheRightByteAndKeepsTheFirstTotal)
{
    struct Case
    {
        const char *label;
        int skinDownLoadType; // of the key's "ThemeInfo" record while resuming
        QString finalCount;
        double lastFraction;
    };
    constexpr qint64 kCut = 30000;
    // The resume brings 65536 - 30000 = 35536 bytes. With type 1 they are added to the stored
    // 30000 and the fraction ends at 1.0. With type 2 the count begins at zero, so it ends at
    // 35536 and a fraction of about 0.54, although the file on disk is whole.
    const Case cases[] = {
        { "count goes on from the stored bytes", 1, QStringLiteral("65536.000000"), 1.0 },
        // The screen marks the record as in progress once it showed the first fraction.
        { "type 2 starts the count afresh", 2, QStringLiteral("35536.000000"), 35536.0 / 65536.0 },
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // A new key for each case keeps the partial file and counts of the case before out of this
        // one.
        const QString key = QString::number(++n);
        receiver.ends.clear();
        receiver.fractions.clear();
        // The rule applies to one request, so the first transfer is cut and the resume gets
        // through.
        server.faults().add({ FaultInjector::Kind::CutDownload, QString(), k64k, 1, 0, kCut });
        download(k64k, key);
        ASSERT_TRUE(waitForEnds(1));
        EXPECT_FALSE(receiver.ends[0].finished);
        EXPECT_EQ(QFileInfo(tempPath(key)).size(), kCut);
        EXPECT_FALSE(QFile::exists(savePath(key)));
        EXPECT_EQ(stored("TOTALPROGRESS", key), QStringLiteral("65536.000000"));
        EXPECT_EQ(stored("PROGRESS", key), QStringLiteral("30000.000000"));
        // 30000 of 65536 is stored as "0.457764".
        EXPECT_EQ(stored("Percentage", key), QString::asprintf("%f", 30000.0 / 65536.0));

        UserInfoManager::sharedInstance()->setThemeInfo(QVariantMap {
            { key, QVariantMap { { QStringLiteral("skinDownLoadType"), c.skinDownLoadType } } } });
        // This plays the screen's part: the first reported fraction switches the record to type 1,
        // so type 2 is in force only up to that report. The key is captured by value.
        receiver.onProgress = [key](double, const QString &) {
            UserInfoManager::sharedInstance()->setThemeInfo(
                QVariantMap { { key, QVariantMap { { QStringLiteral("skinDownLoadType"), 1 } } } });
        };
        // After this the first request in the list is the resume, which is what the range check
        // reads.
        server.clearReceived();
        // Fractions of the cut transfer reach about 0.46. Left in the list, they would break the
        // order check in the type 2 case, where the count starts over from zero.
        receiver.fractions.clear();
        download(k64k, key);
        ASSERT_TRUE(waitForEnds(2));
        // The hook holds this case's key, so leaving it set would make the next case's first
        // transfer write to the wrong record.
        receiver.onProgress = nullptr;
        ASSERT_TRUE(receiver.ends[1].finished);
        // Bytes 0 to 29999 are on disk, so the first one asked for is 30000.
        EXPECT_EQ(server.received().value(0).range, QStringLiteral("bytes=30000-"));
        EXPECT_EQ(receiver.ends[1].partialSize, kCut);
        // The length reported is that of the whole file, not the 35536 bytes this reply carried.
        EXPECT_EQ(receiver.ends[1].contentLength, 65536);
        EXPECT_EQ(testutil::readFile(savePath(key)), ServiceFiles::seededBytes(65536));
        EXPECT_FALSE(QFile::exists(tempPath(key)));
        EXPECT_EQ(stored("TOTALPROGRESS", key), QStringLiteral("65536.000000"));
        EXPECT_EQ(stored("PROGRESS", key), c.finalCount);
        EXPECT_DOUBLE_EQ(receiver.fractions.constLast(), c.lastFraction);
        EXPECT_TRUE(std::is_sorted(receiver.fractions.begin(), receiver.fractions.end()));
    }
}

// These downloads name no file to save to. The info handed in must come back with the end whether
// the download finished or failed, and a failure must say which kind it was.
TEST_F(HttpDownload, EndsOfInMemoryAndFailedDownloads)
{
    struct Case
    {
        const char *label;
        QString path;
        bool finished;
        HttpRequest::Error error;
    };
    // The slash in ..%2Fservice.sqlite is percent-encoded, so it is not a path separator in the
    // URL, and the service has to turn the name down itself. That refusal arrives as an HTTP
    // status, just as for a missing file.
    const Case cases[] = {
        { "a web API reply stays in memory", QStringLiteral("/system/upgrate.php"), true,
            HttpRequest::Error::None },
        { "missing resource", QStringLiteral("/resource/nothing.bin"), false,
            HttpRequest::Error::HttpStatus },
        { "name leaving the folder", QStringLiteral("/resource/..%2Fservice.sqlite"), false,
            HttpRequest::Error::HttpStatus },
        { "no answer within the time-out", QStringLiteral("/resource/sample-1000.bin?slow"), false,
            HttpRequest::Error::TimedOut },
    };
    // The rule names the path without the ?slow query and must still match that request. The other
    // cases use other paths, so it stays unused until the last one, where a 10000 ms delay meets a
    // 300 ms time-out.
    server.faults().add(
        { FaultInjector::Kind::Slow, QString(), QStringLiteral("/resource/sample-1000.bin"), 1, 10000 });
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Only the case about the time-out gets a short one: on a busy machine an answer can take
        // longer than that, and the other cases would end timed out instead of as they mean to.
        setWebApiTimeoutForTesting(c.error == HttpRequest::Error::TimedOut ? 300 : 0);
        receiver.ends.clear();
        downloads.requestDownLoad(url(c.path), QStringLiteral("2"), QStringLiteral("m"));
        ASSERT_TRUE(waitForEnds(1));
        EXPECT_EQ(receiver.ends[0].finished, c.finished);
        EXPECT_EQ(receiver.ends[0].error, c.error);
        EXPECT_EQ(
            receiver.ends[0].info.value(QStringLiteral("downLoadType")).toString(), QStringLiteral("2"));
    }
}

// Downloads run one at a time, so the second is still waiting when the first is cancelled. The
// cancel must free the queue as well as silence the first.
TEST_F(HttpDownload, CancelledDownloadTellsNobodyAndTheQueueGoesOn)
{
    server.faults().add({ FaultInjector::Kind::Slow, QString(), k64k, 1, 10000 });
    download(k64k, QStringLiteral("5"));
    download(QStringLiteral("/resource/sample-1000.bin"), QStringLiteral("6"));
    // Waiting for the request to arrive makes the cancel hit a running transfer rather than a
    // queued one. The 10000 ms delay keeps it running until then.
    ASSERT_TRUE(testutil::waitUntil([&] { return server.received().size() == 1; }));
    // An unknown key must leave both the running and the waiting download alone.
    downloads.cancelCurrentDownLoad(QStringLiteral("no-such-key"));
    downloads.cancelCurrentDownLoad(QStringLiteral("5"));
    // The next download runs, and its end comes after anything the cancelled one could report.
    ASSERT_TRUE(waitForEnds(1));
    EXPECT_EQ(receiver.ends.size(), 1);
    EXPECT_EQ(receiver.ends[0].info.value(QStringLiteral("downLoadKey")).toString(), QStringLiteral("6"));
    EXPECT_TRUE(receiver.ends[0].finished);
}

TEST_F(HttpDownload, AfterCancelAllNothingRunsAndNobodyIsTold)
{
    server.faults().add({ FaultInjector::Kind::Slow, QString(), k64k, 1, 10000 });
    download(k64k, QStringLiteral("7"));
    ASSERT_TRUE(testutil::waitUntil([&] { return server.received().size() == 1; }));
    // Unlike cancelling one key, this also closes the object to later work: both downloads
    // requested after it are dropped, the one to a file and the one in memory.
    downloads.cancelAllRequest();
    download(QStringLiteral("/resource/sample-1000.bin"), QStringLiteral("8"));
    downloads.requestDownLoad(
        url(QStringLiteral("/system/upgrate.php")), QStringLiteral("2"), QStringLiteral("9"));

    // Another screen's downloads still run; by the time its end arrives the dropped ones would have too.
    RecordingReceiver other;
    HttpDownLoadClass second;
    second.setDelegate(&other);
    second.requestDownLoad(
        url(QStringLiteral("/system/upgrate.php")), QStringLiteral("2"), QStringLiteral("10"));
    ASSERT_TRUE(testutil::waitUntil([&] { return other.ends.size() == 1; }));
    EXPECT_TRUE(other.ends[0].finished);
    EXPECT_TRUE(receiver.ends.isEmpty());
    // The two requests are the slow one that was already running and the one from the second
    // object. Keys 8 and 9 never got as far as the service.
    EXPECT_EQ(server.received().size(), 2);
}

} // namespace

// Byte counts of a running download reach the settings store at most once a second (every block used
// to rewrite the settings file on the GUI thread); the delegate still hears every block, and the last
// count is stored when the download ends.
TEST(HttpDownloadCounts, StoredAtMostOnceASecondAndWhenTheDownloadEnds)
{
    // Time moves only when the test advances it, so the one-second limit can be met to the
    // millisecond.
    platform::ManualTimerSource clock;
    // The clock is a local object, so the last line of the test has to take it out again before it
    // goes out of scope.
    platform::TimerSource::setInstance(&clock);
    RecordingReceiver receiver;
    HttpDownLoadClass downloads;
    downloads.setDelegate(&receiver);
    auto *store = UserInfoManager::sharedInstance();
    const QString key = QStringLiteral("7");
    // No transfer runs here to supply the total, so it is set by hand. Each fraction is the
    // running count divided by this 1000.
    store->setTotalProgress(QStringLiteral("1000.000000"), key);
    // The request is never started. It serves to carry the key under which the counts are stored.
    auto request = std::make_shared<HttpRequest>(QStringLiteral("http://127.0.0.1/resource/x"));
    request->setUserInfo({ { QStringLiteral("downLoadKey"), key }, { QStringLiteral("downLoadType"), 1 } });

    // Blocks arrive at 0, 10, 510, 1000, 1999, 2000 and 2010 ms. Stores fall at 0, 1000 and 2000
    // ms with 100, 400 and 600 bytes. The block at 1999 ms comes 999 ms after the last store, so
    // it has to wait.
    const struct
    {
        int advanceMs;
        const char *stored; // after one more block of 100 bytes
    } steps[] = {
        { 0, "100.000000" }, // the first block is stored at once
        { 10, "100.000000" },
        { 500, "100.000000" },
        { 490, "400.000000" }, // a second after the last store
        { 999, "400.000000" },
        { 1, "600.000000" },
        { 10, "600.000000" },
    };
    for (const auto &step : steps) {
        clock.advance(step.advanceMs);
        // The 100 is the size of this block, not the sum so far; the receiver of the call does the
        // adding up.
        downloads.requestDidReceiveBytes(request.get(), 100);
        EXPECT_EQ(store->getProgress(key), QLatin1String(step.stored)) << "at " << clock.nowMs() << " ms";
    }
    EXPECT_EQ(receiver.fractions.size(), 7);
    // The delegate has heard 0.7 while the store still says 0.6, because the seventh block came 10
    // ms after the last store.
    EXPECT_DOUBLE_EQ(receiver.fractions.constLast(), 0.7);
    EXPECT_EQ(store->getTotalPercentage(key), QStringLiteral("0.600000"));

    // The end writes what the limit held back, with no further advance of the clock.
    downloads.requestFinished(request.get());
    EXPECT_EQ(store->getProgress(key), QStringLiteral("700.000000"));
    EXPECT_EQ(store->getTotalPercentage(key), QStringLiteral("0.700000"));
    platform::TimerSource::setInstance(nullptr);
}
