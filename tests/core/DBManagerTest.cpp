/*
 * Opens per-user databases on real files through DBManager and reads them back through separate
 * helpers, covering a fresh file, a reopened one, an older call history and a change of account.
 * The flow is the same throughout: signing in stores the account name, user_db_path() derives the
 * file from it, and applyConfigDataBasePath() opens that file and brings its schema up to date.
 * DBManager is a singleton that skips a path it already has open, so a later launch is played by
 * resetting it first.
 */
#include <QFileInfo>
#include <QLoggingCategory>

#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "core/BaseDB.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/UserInfoManager.h"

namespace {

// Every table of the per-user schema with its columns in order.
const QList<QPair<QString, QStringList>> kSchema {
    { "ABRECORD", { "RCDID", "NAME", "NUMLIST", "RESERVED1", "RESERVED2" } },
    { "CALLALERT", { "ID", "PHONE", "TEXTMARK1", "INTEGERMARK1" } },
    { "CALLREC", { "ID", "PHONE", "IPDIAL", "TICK", "SECONDS", "CALLTYPE", "NAME", "GROUPID", "MESSAGEID" } },
    { "GroupChatInfo2",
        { "vxGroupId", "vxGroupName", "vxGroupImage", "vxGroupCreateID", "vxGroupMaxUserCount",
            "vxGroupCreateTime", "vxGroupCallCount", "vxGroupCallingUsers", "vxGroupAcceptMessage",
            "vxLastMeetCallTime", "vxIsGroupName" } },
    { "GroupChatInfoExtra", { "vxGroupId", "tipContent" } },
    { "GroupChatListTop", { "vxGroupId", "vxGroupOperateTime", "vxIsTop" } },
    { "GroupRelationInfo2", { "ID", "vxGroupId", "vxMemberUserID", "vxMemberNickName" } },
    { "GroupSessionInfo", { "ID", "vxGroupId", "vxMemberUserID" } },
    { "NOTUSEIPPHONENUM", { "ID", "PHONE", "NAME" } },
    { "NewFriendInfo", { "voxlinId", "formatPhoneNum1", "formatPhoneNum2", "isNew", "remark" } },
    { "STRANGERCALLNUMLIST", { "ID", "VOXLINID", "PHONENUM" } },
    { "TalkMsg", { "ID", "FromUser", "ToUser", "MsgID", "Tick", "Status", "Type", "Message", "Des" } },
    { "UserBaseInfo",
        { "voxlinId", "phoneNum", "voxlinName", "nickname", "signature", "faceUrl", "large", "friendSex",
            "country", "birthday", "email", "qq", "province", "city" } },
    { "friendoffriend", { "voxLinId", "faceUrl", "nickName" } },
};

// Both name lists are sorted before comparing, so creation order does not matter, but an extra
// table fails just like a missing one. Columns are compared unsorted, so their order counts.
void expectFullSchema(const QString &path)
{
    QStringList expectedTables;
    for (const auto &table : kSchema)
        expectedTables.append(table.first);
    expectedTables.sort(Qt::CaseSensitive);
    QStringList tables = dbtest::tablesOf(path);
    tables.sort(Qt::CaseSensitive);
    EXPECT_EQ(tables, expectedTables);
    for (const auto &table : kSchema)
        EXPECT_EQ(dbtest::columnsOf(path, table.first), table.second) << table.first.toStdString();
}

int rowCount(const QString &path, const QString &table)
{
    // QList::value() gives a default when there is no row, so an empty result reads as 0 instead
    // of crashing.
    return dbtest::selectAll(path, QStringLiteral("SELECT COUNT(*) FROM ") + table).value(0).value(0).toInt();
}

void signIn(const QString &name)
{
    // Call this before user_db_path(), which builds its answer from the stored name.
    UserInfoManager::sharedInstance()->saveName(name, QStringLiteral("secret"));
}

} // namespace

TEST(DBManager, FreshInstallCreatesEverySchemaTableAndRecordsVersionOne)
{
    signIn(QStringLiteral("13800000001"));
    const QString path = user_db_path();
    DBManager::dbManagerDefault()->applyConfigDataBasePath(path);

    EXPECT_EQ(DBManager::dbManagerDefault()->dataBasePath(), path);
    EXPECT_TRUE(path.endsWith(QStringLiteral("/Caches/13800000001/13800000001.sqlite")))
        << path.toStdString();
    expectFullSchema(path);
    auto *store = UserInfoManager::sharedInstance();
    EXPECT_EQ(store->getCurrentSqlLiteId(), QStringLiteral("1"));
    // No older friend table means nothing to move: the migration counts as done.
    EXPECT_TRUE(store->getFriendOlder2NewState());
}

TEST(DBManager, SamePathTwiceRunsTheOpenSequenceOnce)
{
    int opens = 0;
    // The hook is run by the open sequence, so counting its calls shows how often that sequence
    // ran.
    DBManager::SchemaHooks::instance().remindSetup = [&] { ++opens; };
    const QString path = user_db_path();
    auto *manager = DBManager::dbManagerDefault();
    manager->applyConfigDataBasePath(path);
    const auto queue = manager->dbQueue();
    manager->applyConfigDataBasePath(path);
    EXPECT_EQ(opens, 1);
    // The queue must be the same object, so code that took it before the second call can go on
    // using it.
    EXPECT_EQ(manager->dbQueue(), queue);
}

// Reopening an existing database (a later launch) leaves its rows and columns as they were.
TEST(DBManager, ReopeningKeepsRowsAndSchema)
{
    signIn(QStringLiteral("13800000002"));
    const QString path = user_db_path();
    DBManager::dbManagerDefault()->applyConfigDataBasePath(path);
    BaseDB table;
    ASSERT_TRUE(table.inDatabase([](Database &db) {
        db.executeUpdate(QStringLiteral("INSERT INTO CALLREC (PHONE, TICK, MESSAGEID) VALUES (?, ?, ?)"),
            { QStringLiteral("10086"), 5, QStringLiteral("m1") });
        db.executeUpdate(QStringLiteral("INSERT INTO UserBaseInfo (voxlinId, phoneNum) VALUES (?, ?)"),
            { QStringLiteral("42"), QStringLiteral("10086") });
    }));

    // Without the reset the manager would still have this path open and skip the open sequence,
    // and nothing would be tested.
    DBManager::resetForTesting();
    DBManager::dbManagerDefault()->applyConfigDataBasePath(path);
    expectFullSchema(path);
    EXPECT_EQ(rowCount(path, QStringLiteral("CALLREC")), 1);
    EXPECT_EQ(rowCount(path, QStringLiteral("UserBaseInfo")), 1);
}

TEST(DBManager, OldCallHistoryGainsMessageIdAndKeepsItsRows)
{
    signIn(QStringLiteral("13800000003"));
    const QString path = user_db_path();
    // This table matches the current one except for the missing MESSAGEID column; the open has to
    // add that column and create the other tables around it.
    ASSERT_TRUE(dbtest::buildDatabase(path,
        { QStringLiteral(
            "CREATE TABLE CALLREC (ID INTEGER PRIMARY KEY AUTOINCREMENT, PHONE TEXT, IPDIAL TEXT, TICK "
            "INTEGER, SECONDS INTEGER, CALLTYPE INTEGER, NAME TEXT, GROUPID INTEGER)") },
        { { QStringLiteral(
                "INSERT INTO CALLREC (PHONE, TICK, SECONDS, CALLTYPE, GROUPID) VALUES (?,?,?,?,?)"),
              { QStringLiteral("13911112222"), 1000, 30, 6204, 1 } },
            { QStringLiteral(
                  "INSERT INTO CALLREC (PHONE, TICK, SECONDS, CALLTYPE, GROUPID) VALUES (?,?,?,?,?)"),
                { QStringLiteral("13911113333"), 2000, 0, 6204, 2 } } }));

    DBManager::dbManagerDefault()->applyConfigDataBasePath(path);
    // SQLite appends an added column at the end, which is also where the expected schema has
    // MESSAGEID, so upgraded and fresh files compare alike.
    expectFullSchema(path);
    const auto rows = dbtest::selectAll(
        path, QStringLiteral("SELECT PHONE, TICK, GROUPID, MESSAGEID FROM CALLREC ORDER BY ID"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].value(0).toString(), QStringLiteral("13911112222"));
    EXPECT_EQ(rows[1].value(1).toInt(), 2000);
    // Rows written before the column existed read as NULL there, not as an empty text.
    EXPECT_TRUE(rows[1].value(3).isNull());
}

// Rows written for one account stay in that account's file; a table-access object made before the
// switch follows it.
TEST(DBManager, SwitchingUsersSwitchesFiles)
{
    // Made before any database is open and used for every insert below, so it must look up the
    // manager's current queue at each call instead of keeping one.
    BaseDB table;
    auto *manager = DBManager::dbManagerDefault();
    auto insertCall = [&](const QString &phone) {
        return table.inDatabase([&](Database &db) {
            db.executeUpdate(QStringLiteral("INSERT INTO CALLREC (PHONE) VALUES (?)"), { phone });
        });
    };
    // With nothing open the call reports false and the row is dropped, not held back: it does not
    // turn up in either list at the end.
    EXPECT_FALSE(insertCall(QStringLiteral("before any account")));

    signIn(QStringLiteral("13800000011"));
    const QString first = user_db_path();
    manager->applyConfigDataBasePath(first);
    // Keeps the first queue alive past the switch, to show that holding it does not keep the old
    // file writable.
    const auto firstQueue = manager->dbQueue();
    ASSERT_TRUE(insertCall(QStringLiteral("first")));

    signIn(QStringLiteral("13800000012"));
    const QString second = user_db_path();
    ASSERT_NE(first, second);
    manager->applyConfigDataBasePath(second);
    ASSERT_TRUE(insertCall(QStringLiteral("second")));
    // A holder of the replaced queue cannot write into the old account any more.
    EXPECT_FALSE(firstQueue->inDatabase([](Database &) {}));

    signIn(QStringLiteral("13800000011"));
    // The first queue was shut by the switch, so coming back needs a working new one; handing out
    // the old one again would make the next insert fail.
    manager->applyConfigDataBasePath(first);
    ASSERT_TRUE(insertCall(QStringLiteral("first again")));

    auto phones = [](const QString &path) {
        QStringList list;
        for (const auto &row :
            dbtest::selectAll(path, QStringLiteral("SELECT PHONE FROM CALLREC ORDER BY ID")))
            list.append(row.value(0).toString());
        return list;
    };
    EXPECT_EQ(phones(first), (QStringList { "first", "first again" }));
    EXPECT_EQ(phones(second), (QStringList { "second" }));
}

// An account name that is not a plain file name never names a path outside the caches folder.
TEST(DBManager, UnsafeAccountNameStaysInsideCaches)
{
    signIn(QStringLiteral("../../escape"));
    const QString path = user_db_path();
    DBManager::dbManagerDefault()->applyConfigDataBasePath(path);
    // Two steps up, from the file to its folder and from there to the parent, must land exactly on
    // the caches folder, so the account folder sits directly below it.
    EXPECT_EQ(
        QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), QFileInfo(caches_dir()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo::exists(path));
}

namespace {

// Collects what the database layer reports as failed statements while it lives.
class DbFailureLog
{
public:
    // Failed statements are logged under a category whose debug output has to be switched on
    // first. While the object lives its handler replaces the previous one, and messages of other
    // categories are not passed on.
    DbFailureLog()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("voxlin.db.debug=true"));
        s_lines = {};
        // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture
        // anything. That is why the lines are static, why the constructor empties them, and why
        // only one log should live at a time.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &msg) {
            // The category pointer may be null, so it is tested before it is compared.
            if (context.category && QLatin1String(context.category) == QLatin1String("voxlin.db"))
                s_lines.append(msg);
        });
    }
    ~DbFailureLog()
    {
        // Handler and filter rules are process-wide; both are put back so that later tests log as
        // before.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
    }
    static QStringList lines() { return s_lines; }

private:
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

} // namespace

// A fresh home and every later launch open the per-user database without a single failed statement
// (an upgrade step that ran at every open and a read of a table a fresh home never had used to fail).
TEST(DBManager, OpeningFreshAndAgainLogsNoFailedStatement)
{
    signIn(QStringLiteral("13800000005"));
    const QString path = user_db_path();
    // Must exist before the open, or the statements of the first launch would go unrecorded.
    DbFailureLog log;
    DBManager::dbManagerDefault()->applyConfigDataBasePath(path);
    EXPECT_TRUE(DbFailureLog::lines().isEmpty()) << "fresh home: " << DbFailureLog::lines().join(u'\n').toStdString();

    // The log is not cleared between the two launches. This works because it was just found empty,
    // so a line seen below comes from the second one.
    DBManager::resetForTesting();
    DBManager::dbManagerDefault()->applyConfigDataBasePath(path);
    EXPECT_TRUE(DbFailureLog::lines().isEmpty())
        << "second launch: " << DbFailureLog::lines().join(u'\n').toStdString();
    expectFullSchema(path);
}
