/*
 * Exercises DatabaseQueue against real SQLite files: blocks run one at a time, values are bound,
 * transactions commit or roll back whole, and nothing runs when the file cannot open or the queue
 * is closed. All tests but the cannot-open one get their queue from counterQueue, with table T
 * ready, then run blocks and check what these captured or what the file holds. Each test needs its
 * own file name, because creating T again in the same file would fail and leftover rows would
 * upset the counts.
 */
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "DbFixtures.h"
#include "core/DatabaseQueue.h"
#include "support/TestUtil.h"

namespace {

QString dbPath(const QString &name)
{
    return testutil::homeDir() + QStringLiteral("/queue/") + name;
}

std::unique_ptr<DatabaseQueue> counterQueue(const QString &name)
{
    // SQLite creates a missing database file but not a missing folder, so the folder has to exist
    // before the queue first opens the path.
    QDir().mkpath(QFileInfo(dbPath(name)).absolutePath());
    auto queue = std::make_unique<DatabaseQueue>(dbPath(name));
    queue->inDatabase([](Database &db) {
        // N has no UNIQUE constraint, so a duplicate number is stored and shows up in a count
        // instead of failing the insert.
        db.executeUpdate(
            QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, N INTEGER, S TEXT)"));
    });
    return queue;
}

} // namespace

// Each block reads the largest number and writes the next one. Run from several threads at once, this
// only yields distinct numbers when blocks never interleave.
TEST(DatabaseQueue, BlocksFromManyThreadsRunOneAtATime)
{
    auto queue = counterQueue(QStringLiteral("serial.sqlite"));
    constexpr int kThreads = 8;
    constexpr int kPerThread = 100;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                queue->inDatabase([](Database &db) {
                    // MAX(N) is NULL on an empty table, so IFNULL makes the first number 1. If two
                    // blocks overlapped here, both could read 41 and both write 42.
                    const qint64 next
                        = db.queryValue(QStringLiteral("SELECT IFNULL(MAX(N), 0) + 1 FROM T")).toLongLong();
                    db.executeUpdate(QStringLiteral("INSERT INTO T (N) VALUES (?)"), { next });
                });
            }
        });
    }
    // The threads use queue by reference, so they must finish before it goes away and before the
    // rows are counted.
    for (auto &thread : threads)
        thread.join();

    const auto rows = dbtest::selectAll(dbPath(QStringLiteral("serial.sqlite")),
        QStringLiteral("SELECT COUNT(*), COUNT(DISTINCT N), MAX(N) FROM T"));
    // selectAll returns no rows when the file cannot be opened, so this stops the test before
    // rows[0] is touched.
    ASSERT_EQ(rows.size(), 1);
    // 8 threads times 100 inserts gives 800. With 800 rows, 800 distinct values and a maximum of
    // 800, the numbers are exactly 1 to 800, with no gap or repeat.
    EXPECT_EQ(rows[0].value(0).toInt(), kThreads * kPerThread);
    EXPECT_EQ(rows[0].value(1).toInt(), kThreads * kPerThread);
    EXPECT_EQ(rows[0].value(2).toInt(), kThreads * kPerThread);
}

TEST(DatabaseQueue, ValuesAreBoundNeverSpliced)
{
    auto queue = counterQueue(QStringLiteral("bind.sqlite"));
    const QString hostile = QStringLiteral("x'); DROP TABLE T; --");
    // The explicit length keeps the leading zero byte; without it the array would end there and be
    // empty.
    const QByteArray blob("\0\1\2", 3);
    QVariantList readBack;
    queue->inDatabase([&](Database &db) {
        // ASSERT_TRUE inside the lambda leaves only the block, not the test. The size check after
        // the block catches an early exit.
        ASSERT_TRUE(
            db.executeUpdate(QStringLiteral("INSERT INTO T (N, S) VALUES (?, ?)"), { QVariant(), hostile }));
        ASSERT_TRUE(db.executeUpdate(QStringLiteral("INSERT INTO T (N, S) VALUES (?, ?)"), { true, blob }));
        db.executeQuery(QStringLiteral("SELECT N, S FROM T ORDER BY ID"), {}, [&](const Database::Row &row) {
            readBack += row;
            return true;
        });
        // A count that does not match the placeholders is refused rather than run half-bound.
        EXPECT_FALSE(db.executeUpdate(QStringLiteral("INSERT INTO T (N) VALUES (?)"), {}));
    });
    // Rows are appended flat: indexes 0 and 1 are N and S of the first row, 2 and 3 those of the
    // second. The bound true comes back as the number 1.
    ASSERT_EQ(readBack.size(), 4);
    EXPECT_TRUE(readBack[0].isNull());
    EXPECT_EQ(readBack[1].toString(), hostile);
    EXPECT_EQ(readBack[2].toLongLong(), 1);
    EXPECT_EQ(readBack[3].toByteArray(), blob);
}

TEST(DatabaseQueue, TransactionCommitsOrRollsBackWhole)
{
    auto queue = counterQueue(QStringLiteral("tx.sqlite"));
    // Builds a block that inserts two rows and returns keep, the value that decides between commit
    // and rollback.
    auto insertTwo = [](bool keep) {
        return [keep](Database &db) {
            db.executeUpdate(QStringLiteral("INSERT INTO T (N) VALUES (1)"));
            db.executeUpdate(QStringLiteral("INSERT INTO T (N) VALUES (2)"));
            return keep;
        };
    };
    EXPECT_FALSE(queue->inTransaction(insertTwo(false)));
    EXPECT_TRUE(queue->inTransaction(insertTwo(true)));
    // Starts at -1 so that a block that never ran cannot pass for an empty table.
    qint64 count = -1;
    queue->inDatabase(
        [&](Database &db) { count = db.queryValue(QStringLiteral("SELECT COUNT(*) FROM T")).toLongLong(); });
    // Only the second transaction leaves rows. A rollback that did nothing would give 4, a partial
    // one 3.
    EXPECT_EQ(count, 2);
}

TEST(DatabaseQueue, UsesWriteAheadLog)
{
    auto queue = counterQueue(QStringLiteral("wal.sqlite"));
    QString mode;
    queue->inDatabase(
        [&](Database &db) { mode = db.queryValue(QStringLiteral("PRAGMA journal_mode")).toString(); });
    EXPECT_EQ(mode, QStringLiteral("wal"));
}

// The contract of every block: when the connection cannot open, nothing runs.
TEST(DatabaseQueue, BlockDoesNothingWhenTheFileCannotOpen)
{
    const struct
    {
        const char *name;
        std::function<QString()> makePath;
    } cases[] = {
        { "a folder in the file's place",
            [] {
                const QString path = dbPath(QStringLiteral("folder.sqlite"));
                QDir().mkpath(path);
                return path;
            } },
        { "a file that is not a database",
            [] {
                const QString path = dbPath(QStringLiteral("text.sqlite"));
                // SQLite does not check a file's header until it first reads it, so this case
                // fails later than the folder does, yet the block still must not run.
                testutil::writeFile(path, QByteArray(8192, 'x'));
                return path;
            } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        DatabaseQueue queue(c.makePath());
        bool ran = false;
        EXPECT_FALSE(queue.inDatabase([&](Database &) { ran = true; }));
        // The assignment also returns true, so a block that did run would ask for a commit.
        EXPECT_FALSE(queue.inTransaction([&](Database &) { return ran = true; }));
        EXPECT_FALSE(ran);
    }
}

TEST(DatabaseQueue, ClosedQueueNeverRecreatesItsFile)
{
    const QString path = dbPath(QStringLiteral("closed.sqlite"));
    auto queue = counterQueue(QStringLiteral("closed.sqlite"));
    queue->close();
    // In WAL mode SQLite can keep -wal and -shm files beside the database, so they are removed
    // too.
    for (const char *suffix : { "", "-wal", "-shm" })
        QFile::remove(path + QLatin1String(suffix));
    bool ran = false;
    // Reopening the path would create a fresh file, so the call must fail without touching the
    // disk.
    EXPECT_FALSE(queue->inDatabase([&](Database &) { ran = true; }));
    EXPECT_FALSE(ran);
    EXPECT_FALSE(QFileInfo::exists(path));
}
