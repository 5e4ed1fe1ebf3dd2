/*
 * Drives the loggers and then reads back the files they leave in the documents folder, so each
 * check rests on bytes on disk or on a file being absent. The tests cover appended text entries, a
 * log that fails to open, a binary recording, stored log settings and the stack's log callbacks.
 * Several checks need a file or setting not to exist beforehand, so they depend on what the
 * documents folder already holds.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include "platform/Paths.h"
#include "sip/FileLog.h"
#include "sip/SuaLogWriters.h"
#include "support/TestUtil.h"

namespace {

QString documentsFile(const char *name)
{
    return platform::documentsDir() + u'/' + QString::fromUtf8(name);
}

} // namespace

TEST(FileLog, EntriesStartOnANewLineWithTheirTimeStampAndAreAppended)
{
    {
        FileLog log;
        log.myInit("SuaLog_test.txt");
        log.printLogMsg(QStringLiteral("first"));
        log.printLogMsg("second", 6);
    }
    // The first logger is gone by the end of the block above, so finding its two entries beside
    // "third" shows that reopening appends.
    FileLog again;
    again.myInit("SuaLog_test.txt");
    again.printLogMsg(QStringLiteral("third"));

    const QString text = QString::fromUtf8(testutil::readFile(documentsFile("SuaLog_test.txt")));
    static const QRegularExpression entry(QStringLiteral("^\\n\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\t(\\w+)$"),
                                          QRegularExpression::MultilineOption);
    QStringList bodies;
    const QStringList parts = text.split(u'\n', Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        // Splitting removed the line break the pattern begins with, so it is put back. The body
        // must be a single word: "first" matches, "two words" would not.
        const auto m = entry.match(u'\n' + part);
        EXPECT_TRUE(m.hasMatch()) << part.toStdString();
        bodies << m.captured(1);
    }
    EXPECT_EQ(bodies, (QStringList{"first", "second", "third"}));
}

TEST(FileLog, AFileThatCannotBeOpenedLeavesTheLoggerSilent)
{
    FileLog log;
    log.myInit("no-such-folder/SuaLog_detail.txt");
    EXPECT_FALSE(log.isOpen());
    log.printLogMsg(QStringLiteral("dropped"));
    log.writeBinaryData("xy", 2);
    EXPECT_FALSE(QFile::exists(documentsFile("no-such-folder/SuaLog_detail.txt")));
}

TEST(FileLog, RecordFileIsEmptiedWhenOpened)
{
    ASSERT_TRUE(testutil::writeFile(documentsFile("SuaLog_record.snd"), "old bytes"));
    FileLog log;
    log.myInitForWb("SuaLog_record.snd");
    log.writeBinaryData("\x01\x02", 2);
    log.printLogMsg("", 0); // flushes
    // Only the start is compared, which tolerates whatever the flushing call adds after the two
    // bytes. Had the old content been kept, the file would begin with "old bytes".
    EXPECT_TRUE(testutil::readFile(documentsFile("SuaLog_record.snd")).startsWith(QByteArray("\x01\x02", 2)));
}

TEST(FileLog, LogInfoRoundTrips)
{
    FileLog log;
    // Has to run before the write below, as it expects nothing stored yet.
    EXPECT_TRUE(log.getLogInfoFromDocument().isEmpty());
    log.writeLogInfoToDocument({{QStringLiteral("level"), 5}});
    EXPECT_EQ(log.getLogInfoFromDocument().value(QStringLiteral("level")).toInt(), 5);
}

TEST(SuaLogWriters, SocketLogIsWrittenOnlyWhileLoggingToFileIsOn)
{
    sua_socket_log_writer("before", 6);
    EXPECT_FALSE(QFile::exists(documentsFile("SuaLog_socketIO.txt")));
    // With the level at 4, the level 5 line below is dropped and the level 3 line is kept.
    sua_log_set_options(true, 4);
    sua_socket_log_writer("socket entry", 12);
    sua_log_cb(5, "too verbose", 11);
    sua_log_cb(3, "stack line", 10);
    EXPECT_TRUE(testutil::readFile(documentsFile("SuaLog_socketIO.txt")).contains("socket entry"));
    const QByteArray detail = testutil::readFile(documentsFile("SuaLog_detail.txt"));
    EXPECT_TRUE(detail.contains("stack line"));
    EXPECT_FALSE(detail.contains("too verbose"));
}
