/*
 * Exercises the contact record table against a real database file, checking what a listing returns
 * after single writes, bulk writes and deletions. The fixture points the shared database manager
 * at a test user's path and empties the table, and the tests then write through ABRecordDB and
 * compare whole listings. Refusals are provoked with SQL triggers, which live in the database and
 * so outlast the test object unless dropped. The last test lists from the main thread while a
 * second thread writes, to show that a bulk write becomes visible in one step or not at all.
 */
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "contacts/ABRecordDB.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"

namespace {

using Rows = QList<ABRecordRow>;

class ABRecordTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserInfoManager::sharedInstance()->saveName(QStringLiteral("13800000001"), QStringLiteral("secret"));
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
        table.deleteAllABRecords();
    }

    // The refusing triggers of a test are not left for the next one in the same process.
    void TearDown() override
    {
        // IF EXISTS lets this run after tests that created neither trigger.
        runSql(QStringLiteral("DROP TRIGGER IF EXISTS refuse13"));
        runSql(QStringLiteral("DROP TRIGGER IF EXISTS refuseLast"));
    }

    bool runSql(const QString &sql)
    {
        bool ok = false;
        // The block sets ok by reference and ok is read as soon as inDatabase returns, so this
        // depends on the block having run by then. A block that does not run leaves false.
        table.inDatabase([&](Database &db) { ok = db.executeUpdate(sql); });
        return ok;
    }

    // Returns the whole log, including lines from earlier cases, so a caller has to search for
    // text that only its own case can produce. A file that cannot be opened gives an empty string.
    static QString appLog()
    {
        return QString::fromUtf8([] {
            QFile file(MyLog::sharedInstance()->filePath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }());
    }

    ABRecordDB table;
};

struct TableCase
{
    const char *what;
    std::function<void(const ABRecordDB &)> write;
    // The complete table after write, in ascending record id order, not just the rows that write
    // touched.
    Rows expected;
};

} // namespace

TEST_F(ABRecordTable, WritesListInRecordIdOrderWithTheLaterValueOfAnId)
{
    // A null QString; the case below expects it back as an empty name and a list holding one empty
    // number, not an empty list.
    const QString none;
    const QList<TableCase> cases {
        { "an empty table lists as an empty list", [](const ABRecordDB &) {}, {} },
        { "no name and no numbers: \"\" and one empty number",
            [&](const ABRecordDB &t) { t.addABRecord(7, none, none); }, { { 7, "", { "" } } } },
        { "two numbers keep their order",
            [](const ABRecordDB &t) { t.addABRecord(7, "张三", "13800000002||010-1234"); },
            { { 7, "张三", { "13800000002", "010-1234" } } } },
        { "ids 30, 5, 12 list as 5, 12, 30",
            [](const ABRecordDB &t) {
                t.addABRecord(30, "c", "3");
                t.addABRecord(5, "a", "1");
                t.addABRecord(12, "b", "2");
            },
            { { 5, "a", { "1" } }, { 12, "b", { "2" } }, { 30, "c", { "3" } } } },
        { "writing an id again replaces its row",
            [](const ABRecordDB &t) {
                t.addABRecord(5, "old", "1||2");
                t.addABRecord(5, "new", "3");
            },
            { { 5, "new", { "3" } } } },
        { "a bulk write with one id twice keeps the later index",
            [](const ABRecordDB &t) {
                // Id 4 stands at index 0 and index 2, so "z" and "3" win over "x" and "1".
                t.addABRecordIdArray({ 4, 9, 4 }, { "x", "y", "z" }, { "1", "2", "3" });
            },
            { { 4, "z", { "3" } }, { 9, "y", { "2" } } } },
        { "a bulk write missing names or lists stores \"\"",
            [](const ABRecordDB &t) {
                // Index 1 has no name and neither index has a number list, yet both rows are still
                // written.
                t.addABRecordIdArray({ 2, 1 }, { "b" }, {});
            },
            { { 1, "", { "" } }, { 2, "b", { "" } } } },
        { "deleting an id without a row changes nothing, deleting one removes it",
            [](const ABRecordDB &t) {
                t.addABRecord(1, "a", "1");
                t.addABRecord(2, "b", "2");
                t.deleteABRecord(99);
                t.deleteABRecord(1);
            },
            { { 2, "b", { "2" } } } },
        { "deleting all leaves an empty list",
            [](const ABRecordDB &t) {
                t.addABRecordIdArray({ 1, 2 }, { "a", "b" }, { "1", "2" });
                t.deleteAllABRecords();
            },
            {} },
    };
    for (const TableCase &c : cases) {
        table.deleteAllABRecords();
        c.write(table);
        EXPECT_EQ(table.getAllABRecordsByCreate(), c.expected) << c.what;
    }
}

TEST_F(ABRecordTable, AFailingRowRollsBackTheWholeBulkWriteAndIsLogged)
{
    // A refusal from the database itself, as a constraint or a full disk would give.
    ASSERT_TRUE(runSql("CREATE TRIGGER refuse13 BEFORE INSERT ON ABRECORD WHEN NEW.RCDID = 13 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const Rows before { { 1, "kept", { "1" } } };
    struct Case
    {
        const char *what;
        QVariantList ids;
        // Row numbers in the messages count from 0: in { 2, 13, 3 } the refused 13 is row 1.
        const char *logged;
    };
    const QList<Case> cases {
        { "the database refuses a row", { 2, 13, 3 }, "bulk write (rolled back) at row 1 failed: refused" },
        { "an id that is no integer", { 2, "x", 3 }, "row 1 has no integer record id" },
        { "a missing id (it would become a new automatic key)", { 2, 3, QVariant() },
            "row 2 has no integer record id" },
    };
    for (const Case &c : cases) {
        table.deleteAllABRecords();
        table.addABRecord(1, "kept", "1");
        table.addABRecordIdArray(c.ids, { "a", "b", "c" }, { "1", "2", "3" });
        EXPECT_EQ(table.getAllABRecordsByCreate(), before) << c.what;
        EXPECT_TRUE(appLog().contains(QString::fromUtf8(c.logged))) << c.what;
    }
    // The table stays usable: the next bulk write goes through whole.
    table.addABRecordIdArray({ 2, 3 }, { "b", "c" }, { "2", "3" });
    // Row 1, kept from the last case, plus the new rows 2 and 3.
    EXPECT_EQ(table.getAllABRecordsByCreate().size(), 3);
}

TEST_F(ABRecordTable, AListingOnAnotherThreadSeesNoneOrAllOfABulkWrite)
{
    constexpr int kRows = 4000;
    QVariantList ids;
    QStringList names, lists;
    for (int i = 0; i < kRows; ++i) {
        ids.append(i + 1);
        names.append(QStringLiteral("person %1").arg(i));
        // arg fills both %1 markers with i padded to four digits: i = 7 gives
        // "13800000007||0100007".
        lists.append(QStringLiteral("1380000%1||010%1").arg(i, 4, 10, QChar(u'0')));
    }
    // Once a good write and once one whose last row fails: the second must never be seen at all.
    ASSERT_TRUE(runSql("CREATE TRIGGER refuseLast BEFORE INSERT ON ABRECORD WHEN NEW.RCDID = 100000 "
                       "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    QVariantList failingIds = ids;
    // Only the last of the 4000 ids is refused, so the failure comes as late as possible, with
    // 3999 rows ahead of it that a listing could wrongly show.
    failingIds.last() = 100000;
    struct Case
    {
        const char *what;
        QVariantList ids;
        // Sizes a listing may see while the write runs; the last entry is also the size required
        // once it is over.
        QList<qsizetype> allowedSizes;
    };
    for (const Case &c :
        QList<Case> { { "committed", ids, { 0, kRows } }, { "rolled back", failingIds, { 0 } } }) {
        table.deleteAllABRecords();
        std::atomic<bool> written { false };
        std::thread writer([&] {
            table.addABRecordIdArray(c.ids, names, lists);
            written = true;
        });
        QList<qsizetype> seen;
        // The body runs before the flag is tested, so at least one listing is made even if the
        // writer finishes first.
        do {
            seen.append(table.getAllABRecordsByCreate().size());
        } while (!written);
        // Joining comes before the final listing so that it sees the finished outcome, and before
        // the locals the thread captured by reference go out of scope.
        writer.join();
        seen.append(table.getAllABRecordsByCreate().size());
        for (qsizetype size : seen)
            EXPECT_TRUE(c.allowedSizes.contains(size)) << c.what << ": a listing saw " << size << " rows";
        // The size check alone would accept 0 throughout the committed case; this one demands that
        // all 4000 rows arrive.
        EXPECT_EQ(seen.last(), c.allowedSizes.last()) << c.what;
    }
}
