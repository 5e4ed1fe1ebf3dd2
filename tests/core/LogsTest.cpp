/*
 * Checks the two log writers against the files they leave on disk: the layout of an entry, the
 * size limits that make a log start over, an unwritable target and the removal of secrets. Both
 * writers judge an existing file by its size once, at their first entry or at construction, so a
 * test writes the file first and then starts with a fresh logger.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "core/FileLoger.h"
#include "core/MyLog.h"
#include "platform/Paths.h"
#include "support/TestUtil.h"

namespace {
QString logPath()
{
    return platform::cachesDir() + QStringLiteral("/MyLog_iOS.txt");
}
} // namespace

TEST(MyLog, EntryFormat)
{
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("第一条"));
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("second"));
    const QString text = QString::fromUtf8(testutil::readFile(logPath()));
    // The separator stands in front of each entry, so two entries split into three parts, the
    // first of them empty.
    const QString sep = u'\n' + QString(126, u'=') + u'\n';
    // The dot also matches line feeds, so the last group takes in the whole message and would
    // reveal a line feed added at its end.
    static const QRegularExpression entry(
        QStringLiteral("^\\[Mozilla/5\\.0 \\(iPhone; [^\\]]*\\) Version/[^\\]]* (WIFI|2G/3G)\\] "
                       "\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\n(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QStringList parts = text.split(sep);
    ASSERT_EQ(parts.size(), 3);
    EXPECT_TRUE(parts.at(0).isEmpty());
    const auto m1 = entry.match(parts.at(1));
    ASSERT_TRUE(m1.hasMatch()) << parts.at(1).toStdString();
    EXPECT_EQ(m1.captured(2), QStringLiteral("第一条"));  // no line feed added
    EXPECT_EQ(entry.match(parts.at(2)).captured(2), QStringLiteral("second"));
}

TEST(MyLog, RestartsOnlyPastTwoMillionBytesAtFirstEntry)
{
    const struct
    {
        qint64 size;
        bool restarted;
    } cases[] = {{2000001, true}, {2000000, false}};
    for (const auto &c : cases) {
        // The size is looked at for the first entry only, so each case needs a logger that has not
        // written yet.
        MyLog::resetForTesting();
        ASSERT_TRUE(testutil::writeFile(logPath(), QByteArray(c.size, 'x')));
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("entry"));
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("entry2"));
        const QByteArray content = testutil::readFile(logPath());
        // The filler survives at exactly 2000000 bytes and is gone with one byte more.
        EXPECT_EQ(content.startsWith('x'), !c.restarted) << c.size;
        EXPECT_TRUE(content.endsWith("entry2"));
        if (c.restarted) {
            EXPECT_LT(content.size(), 2000);
        }
    }
}

TEST(MyLog, UnwritableFolderDropsEntries)
{
    // A folder where the file should be makes the open fail; entries are dropped, not written elsewhere.
    QDir().mkpath(logPath());
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("lost"));
    EXPECT_TRUE(QFileInfo(logPath()).isDir());
    // Makes the logger forget the failed open, so that the next entry tries the path again once
    // the folder is gone.
    MyLog::resetForTesting();
    QDir(logPath()).removeRecursively();
    MyLog::sharedInstance()->printLogMsg(QStringLiteral("after"));
    const QByteArray content = testutil::readFile(logPath());
    EXPECT_TRUE(content.endsWith("after"));
    EXPECT_FALSE(content.contains("lost"));
}

TEST(MyLog, SecretsNeverReachTheLog)
{
    MyLog::sharedInstance()->printLogMsg(
        QStringLiteral("GET /user/login.php?mobile=138&passwd=0123abcd&pwd=ffee\nX-API-TOKEN: tok123\n"
                       "{\"token\":\"tok456\"} Authorization: Digest response=\"9a\""));
    const QByteArray content = testutil::readFile(logPath());
    for (const char *secret : {"0123abcd", "ffee", "tok123", "tok456", "response=\"9a\""})
        EXPECT_FALSE(content.contains(secret)) << secret;
    // The harmless parameter must remain; a logger that dropped the whole message would pass the
    // checks above.
    EXPECT_TRUE(content.contains("mobile=138"));
}

TEST(FileLoger, EmptiedWhenLargeAtStart)
{
    const QString path = platform::documentsDir() + QStringLiteral("/log/iPhoneRec.xml");
    ASSERT_TRUE(testutil::writeFile(path, QByteArray(131073, 'x')));
    FileLoger big;
    big.log("after");
    EXPECT_TRUE(testutil::readFile(path).endsWith(":after\n"));
    EXPECT_LT(testutil::readFile(path).size(), 100);

    // Exactly 131072 bytes, one fewer than above, are kept. The file has to be written before the
    // FileLoger is constructed.
    ASSERT_TRUE(testutil::writeFile(path, QByteArray(131072, 'x')));
    FileLoger kept;
    kept.log("more");
    // Added to the old content are 23 bytes in front of the colon, the colon, the four letters of
    // "more" and a line feed, 29 in all.
    EXPECT_EQ(testutil::readFile(path).size(), 131072 + 23 + 1 + 4 + 1);
}
