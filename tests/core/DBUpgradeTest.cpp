// Bringing an older installation (one database shared by every account, device-wide theme and keytone
// settings) into the account, on real files.
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "DbFixtures.h"
#include "core/CommonHelpers.h"
#include "core/DBManager.h"
#include "core/UserInfoManager.h"
#include "support/TestUtil.h"

namespace {

const QString kAccount = QStringLiteral("13900000001");

// The older shared database: a call history before MESSAGEID, the older friend table, the older
// group tables, and a few rows in tables that still exist.
void buildOldSharedDatabase()
{
    const QString oldCallRec
        = QStringLiteral("INSERT INTO CALLREC (PHONE, TICK, SECONDS, CALLTYPE, GROUPID) VALUES (?,?,?,?,?)");
    // INTEGERMARK1 marks the row that holds the friend's own number and INTEGERMARK2 the
    // new-friend flag. A friend has one row for each number, all with the same VOXLINID.
    const QString friendRow = QStringLiteral("INSERT INTO FRIENDINFO (VOXLINID, PHONENUM, INTEGERMARK1, "
                                             "INTEGERMARK2, CONTACTNAME) VALUES (?,?,?,?,?)");
    // The file must be written before the account is opened, because the open is what moves it.
    // ASSERT needs a void function and leaves only this helper, not the calling test.
    ASSERT_TRUE(dbtest::buildDatabase(DBManager::oldSharedDatabasePath(),
        { QStringLiteral(
              "CREATE TABLE CALLREC (ID INTEGER PRIMARY KEY AUTOINCREMENT, PHONE TEXT, IPDIAL TEXT, TICK "
              "INTEGER, SECONDS INTEGER, CALLTYPE INTEGER, NAME TEXT, GROUPID INTEGER)"),
            QStringLiteral(
                "CREATE TABLE FRIENDINFO (VOXLINID TEXT, PHONENUM TEXT, INTEGERMARK1 INTEGER, INTEGERMARK2 "
                "INTEGER, CONTACTNAME TEXT)"),
            QStringLiteral(
                "CREATE TABLE CALLALERT (ID INTEGER PRIMARY KEY AUTOINCREMENT, PHONE TEXT,TEXTMARK1 "
                "TEXT,INTEGERMARK1 INTEGER)"),
            QStringLiteral("CREATE TABLE GroupChatInfo (vxGroupId TEXT PRIMARY KEY, vxGroupName TEXT)"),
            QStringLiteral("CREATE TABLE GroupMemberInfo (vxGroupId TEXT, vxMemberUserID TEXT)"),
            QStringLiteral("CREATE TABLE GroupRelationInfo (vxGroupId TEXT, vxMemberUserID TEXT)") },
        { { oldCallRec, { QStringLiteral("13911110001"), 1000, 60, 6204, 1 } },
            { oldCallRec, { QStringLiteral("13911110002"), 2000, 0, 6204, 2 } },
            { oldCallRec, { QStringLiteral("075512345678"), 3000, 15, 1, 3 } },
            // Friend 7: own number marked (new friend), three more numbers.
            { friendRow,
                { QStringLiteral("7"), QStringLiteral("13700000000"), 1, 1, QStringLiteral("老王") } },
            { friendRow, { QStringLiteral("7"), QStringLiteral("111"), 0, 0, QStringLiteral("老王") } },
            { friendRow, { QStringLiteral("7"), QStringLiteral("222"), 0, 0, QStringLiteral("老王") } },
            { friendRow, { QStringLiteral("7"), QStringLiteral("333"), 0, 0, QStringLiteral("老王") } },
            // Friend 8: one unmarked number, no own number.
            { friendRow, { QStringLiteral("8"), QStringLiteral("444"), 0, 0, QStringLiteral("小李") } },
            { QStringLiteral("INSERT INTO CALLALERT (PHONE) VALUES (?)"), { QStringLiteral("13911110001") } },
            { QStringLiteral("INSERT INTO GroupChatInfo VALUES (?, ?)"),
                { QStringLiteral("g1"), QStringLiteral("old") } } }));
}

// The theme and keytone store of an older installation: user-defaults keys and caches items.
void buildOldThemeStore()
{
    auto *store = UserInfoManager::sharedInstance();
    store->setDefaultsValue(QStringLiteral("keytoneIDs"), QStringLiteral("3"));
    store->setDefaultsValue(QStringLiteral("NewKeytoneId"), 4);
    // The keytone id serves as the key of its own text, so the "3" stored above leads to this
    // entry.
    store->setDefaultsValue(QStringLiteral("3"), QStringLiteral("piano tones"));
    store->setDefaultsValue(QStringLiteral("keypadBgID123"), 5);
    store->setDefaultsValue(QStringLiteral("SkinNewId"), 12);
    // The ids stored here match the files below: "12_1" belongs to the folder ThemePack_12_1,
    // keytone "3" to KeytonePack_3 and background 5 to KeypadBg_5.
    store->setDefaultsValue(QStringLiteral("themePackID123"), QStringLiteral("12_1"));
    const QString caches = caches_dir();
    ASSERT_TRUE(
        testutil::writeFile(caches + QStringLiteral("/ThemePack_12_1/themecfg.txt"), "{\"theme\":{}}"));
    ASSERT_TRUE(
        testutil::writeFile(caches + QStringLiteral("/ThemePack_12_1/img/dial.png"), QByteArray(3000, 'p')));
    ASSERT_TRUE(testutil::writeFile(caches + QStringLiteral("/KeytonePack_3"), "tones"));
    ASSERT_TRUE(testutil::writeFile(caches + QStringLiteral("/ThemeInfo"), "{}"));
    ASSERT_TRUE(testutil::writeFile(caches + QStringLiteral("/KeypadBg/KeypadBg_5"), QByteArray(100, 'j')));
    // Not a theme or keytone item, so it shows that the move picks its files and does not sweep
    // the whole caches folder.
    ASSERT_TRUE(testutil::writeFile(caches + QStringLiteral("/unrelated.txt"), "stays"));
}

QString accountDb()
{
    // Spelled out by hand instead of asking user_db_path(), so the tests check the location
    // independently and can name the file whether or not the account is signed in.
    return caches_dir() + u'/' + kAccount + u'/' + kAccount + QStringLiteral(".sqlite");
}

int count(const QString &path, const QString &sql)
{
    // A query that yields no row counts as 0, through the defaults of QList::value().
    return dbtest::selectAll(path, sql).value(0).value(0).toInt();
}

// Damages the pages after the schema page so that the file opens but its copy is found incomplete.
void damage(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Makes sure that well over one 4096-byte block follows the part left alone, so the damage
    // reaches table data.
    ASSERT_GT(file.size(), 8192);
    file.seek(4096);
    // Overwrites everything from offset 4096 to the end and keeps the size: in a file of 20480
    // bytes the last 16384 are replaced.
    file.write(QByteArray(int(file.size() - 4096), char(0x5A)));
}

class DBUpgrade : public ::testing::Test
{
protected:
    // The move runs when the bundle version is ahead of the version recorded for the account. The
    // value is static in DBManager, so TearDown has to undo it for other tests.
    void SetUp() override { DBManager::setBundleVersionForTesting(QStringLiteral("2")); }
    void TearDown() override { DBManager::setBundleVersionForTesting(QString()); }

    static void openAccount()
    {
        // The name goes first: user_db_path() depends on it, and without a name the move does not
        // take place.
        UserInfoManager::sharedInstance()->saveName(kAccount, QStringLiteral("pw"));
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    }
    // A later launch: a new manager opens the same account again.
    static void relaunch()
    {
        // Needed because a manager that still has the path open would skip the open sequence. The
        // account name is not saved again; the one already stored is used.
        DBManager::resetForTesting();
        DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    }
};

} // namespace

TEST_F(DBUpgrade, OldSharedDatabaseMovesIntoTheAccountKeepingEveryRow)
{
    buildOldSharedDatabase();
    buildOldThemeStore();
    openAccount();

    const QString db = accountDb();
    // The old file may go only once its rows are in the account, so this check belongs together
    // with the row counts below.
    EXPECT_FALSE(QFileInfo::exists(DBManager::oldSharedDatabasePath()));
    EXPECT_EQ(UserInfoManager::sharedInstance()->getCurrentSqlLiteId(), QStringLiteral("2"));

    // Call history: every row, and the column it lacked.
    const auto calls = dbtest::selectAll(
        db, QStringLiteral("SELECT PHONE, TICK, SECONDS, GROUPID, MESSAGEID FROM CALLREC ORDER BY ID"));
    // Stops here if rows were lost, since the lines below index into the list.
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[2].value(0).toString(), QStringLiteral("075512345678"));
    EXPECT_EQ(calls[1].value(1).toInt(), 2000);
    EXPECT_TRUE(dbtest::columnsOf(db, QStringLiteral("CALLREC")).contains(QStringLiteral("MESSAGEID")));
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM CALLALERT")), 1);

    // The older group tables are gone, their replacements are there.
    const QStringList tables = dbtest::tablesOf(db);
    for (const char *dropped : { "GroupChatInfo", "GroupMemberInfo", "GroupRelationInfo" })
        EXPECT_FALSE(tables.contains(QLatin1String(dropped))) << dropped;
    EXPECT_TRUE(tables.contains(QStringLiteral("GroupChatInfo2")));

    // Friends: own number and flag from the marked row, first and last of the other numbers.
    const auto friends = dbtest::selectAll(db,
        QStringLiteral(
            "SELECT n.voxlinId, u.phoneNum, n.formatPhoneNum1, n.formatPhoneNum2, n.isNew, n.remark "
            "FROM NewFriendInfo n JOIN UserBaseInfo u ON u.voxlinId = n.voxlinId ORDER BY n.voxlinId"));
    // The inner join returns only friends found in both new tables, so two rows show that each
    // friend was written to both.
    ASSERT_EQ(friends.size(), 2);
    // The marked row supplies 13700000000 and the new flag. Of the remaining 111, 222 and 333 only
    // the first and last are kept, as the new table has just two number fields.
    EXPECT_EQ(friends[0], (QVariantList { "7", "13700000000", "111", "333", qint64(1), "老王" }));
    // With no marked row the own number stays empty, and a single other number fills the first
    // field only, so "444" is not repeated in the second.
    EXPECT_EQ(friends[1], (QVariantList { "8", "", "444", "", qint64(0), "小李" }));
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getFriendOlder2NewState());
}

TEST_F(DBUpgrade, ThemeAndKeytoneSettingsAndFilesMoveOnce)
{
    buildOldSharedDatabase();
    buildOldThemeStore();
    openAccount();

    auto *store = UserInfoManager::sharedInstance();
    EXPECT_EQ(store->getKeytoneID(), QStringLiteral("3"));
    EXPECT_EQ(store->getNewKeytoneId(), 4);
    EXPECT_EQ(store->getKeytoneStr(QStringLiteral("3")), QStringLiteral("piano tones"));
    EXPECT_EQ(store->getKeypadBgID(), 5);
    // The background in use is also recorded as downloaded for the account, so its moved file
    // counts as present.
    EXPECT_TRUE(store->getDownLoadKeypadBgID(5));
    EXPECT_EQ(store->getNewSkinId(), 12);
    EXPECT_EQ(store->getThemePackID(), QStringLiteral("12_1"));
    // After the move the old device-wide keys hold -100 in place of their ids. The second move
    // further down shows that a key in this state does not replace the account's own value.
    EXPECT_EQ(store->defaultsValue(QStringLiteral("keypadBgID123")).toInt(), -100);
    EXPECT_EQ(store->defaultsValue(QStringLiteral("SkinNewId")).toInt(), -100);

    const QString caches = caches_dir();
    const QString account = caches + u'/' + kAccount;
    for (const char *item : { "/ThemePack_12_1/themecfg.txt", "/ThemePack_12_1/img/dial.png",
             "/KeytonePack_3", "/ThemeInfo", "/KeypadBg/KeypadBg_5" }) {
        // Each item has to be present under the account and absent from its old place, so a plain
        // copy would not pass.
        EXPECT_TRUE(QFileInfo::exists(account + QLatin1String(item))) << item;
        EXPECT_FALSE(QFileInfo::exists(caches + QLatin1String(item))) << item;
    }
    // Comparing the size shows that the nested file arrived with its content and not just its
    // name.
    EXPECT_EQ(QFileInfo(account + QStringLiteral("/ThemePack_12_1/img/dial.png")).size(), 3000);
    EXPECT_TRUE(QFileInfo::exists(caches + QStringLiteral("/unrelated.txt")));

    // A keypad background id already moved is not moved again.
    store->saveKeypadBgID(9);
    // Setting the recorded version back makes the next open run the upgrade again.
    store->saveCurrentSqlLiteId(QStringLiteral("1"));
    buildOldSharedDatabase();
    // The manager has to let go of the account file before it is deleted below.
    DBManager::resetForTesting();
    // The account file must go because one that holds rows blocks the move. Its "-wal" and "-shm"
    // companions go with it, since SQLite could otherwise apply a leftover log to the new file.
    for (const char *suffix : { "", "-wal", "-shm" })
        QFile::remove(accountDb() + QLatin1String(suffix));
    relaunch();
    // Proves that the second move really ran; otherwise the unchanged id below would prove
    // nothing.
    EXPECT_FALSE(QFileInfo::exists(DBManager::oldSharedDatabasePath()));
    EXPECT_EQ(store->getKeypadBgID(), 9);
}

// With no account name stored, nothing moves and no version is recorded; the first open after a
// name is stored does the move.
TEST_F(DBUpgrade, MoveWaitsForAnAccountName)
{
    buildOldSharedDatabase();
    // No name has been stored, so user_db_path() answers with the shared file.
    DBManager::dbManagerDefault()->applyConfigDataBasePath(user_db_path());
    // Without a name the app works on the shared file itself.
    EXPECT_EQ(DBManager::dbManagerDefault()->dataBasePath(), DBManager::oldSharedDatabasePath());
    EXPECT_TRUE(QFileInfo::exists(DBManager::oldSharedDatabasePath()));
    EXPECT_NE(UserInfoManager::sharedInstance()->getCurrentSqlLiteId(), QStringLiteral("2"));

    // No reset is needed here, because the account's path differs from the one now open.
    openAccount();
    EXPECT_FALSE(QFileInfo::exists(DBManager::oldSharedDatabasePath()));
    EXPECT_EQ(count(accountDb(), QStringLiteral("SELECT COUNT(*) FROM CALLREC")), 3);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getCurrentSqlLiteId(), QStringLiteral("2"));
}

// A copy that cannot be completed never costs the old file; the next launch tries again.
TEST_F(DBUpgrade, FailedCopyKeepsTheOldFileAndRetriesAtNextOpen)
{
    buildOldSharedDatabase();
    const QString old = DBManager::oldSharedDatabasePath();
    // Taken before the damage, so that the same file can be put back for the second attempt.
    const QByteArray intact = testutil::readFile(old);
    damage(old);
    const QByteArray damaged = testutil::readFile(old);

    openAccount();
    // Compared byte by byte with the damaged state: the failed attempt must neither remove the old
    // file nor write to it.
    EXPECT_EQ(testutil::readFile(old), damaged);
    // The version stays behind the bundle's "2", and this is what makes the next launch try again.
    EXPECT_EQ(UserInfoManager::sharedInstance()->getCurrentSqlLiteId(), QStringLiteral("1"));
    // The account still gets a usable database with the current tables, only without the old rows.
    EXPECT_EQ(count(accountDb(), QStringLiteral("SELECT COUNT(*) FROM CALLREC")), 0);
    // The trailing star in the pattern also catches companion files of an unfinished copy, such as
    // a journal next to it.
    EXPECT_TRUE(QDir(caches_dir() + u'/' + kAccount)
                    .entryList({ QStringLiteral("*.partial*") }, QDir::Files)
                    .isEmpty());

    // Repaired (say, restored from a backup): the next launch moves it over the empty schema made meanwhile.
    ASSERT_TRUE(testutil::writeFile(old, intact));
    relaunch();
    EXPECT_FALSE(QFileInfo::exists(old));
    // The account file already exists by now, but it holds no rows, so the move may replace it.
    // The next test covers the other side of that rule.
    EXPECT_EQ(count(accountDb(), QStringLiteral("SELECT COUNT(*) FROM CALLREC")), 3);
    EXPECT_EQ(UserInfoManager::sharedInstance()->getCurrentSqlLiteId(), QStringLiteral("2"));
}

// An account database that already holds rows is never overwritten by the old shared one.
TEST_F(DBUpgrade, AccountDatabaseWithDataIsNotOverwritten)
{
    // With the bundle at "1" the account opens without an upgrade, which gives it a database of
    // its own before the old one appears.
    DBManager::setBundleVersionForTesting(QStringLiteral("1"));
    openAccount();
    // One row is enough to make the account database count as used.
    DBManager::dbManagerDefault()->dbQueue()->inDatabase([](Database &db) {
        db.executeUpdate(
            QStringLiteral("INSERT INTO CALLREC (PHONE) VALUES (?)"), { QStringLiteral("mine") });
    });
    // Built after the account has data, so that the next launch finds both files and has to
    // choose.
    buildOldSharedDatabase();
    DBManager::setBundleVersionForTesting(QStringLiteral("2"));
    relaunch();

    EXPECT_TRUE(QFileInfo::exists(DBManager::oldSharedDatabasePath()));
    const auto calls = dbtest::selectAll(accountDb(), QStringLiteral("SELECT PHONE FROM CALLREC"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].value(0).toString(), QStringLiteral("mine"));
    // The version is not raised when the move is refused, and the old file stays where it is, so
    // its rows are not lost.
    EXPECT_EQ(UserInfoManager::sharedInstance()->getCurrentSqlLiteId(), QStringLiteral("1"));
}

TEST_F(DBUpgrade, FriendMigrationRunsOnceAndKeepsNewerRows)
{
    UserInfoManager::sharedInstance()->saveName(kAccount, QStringLiteral("pw"));
    const QString db = user_db_path();
    // Here the older friend table lies in the account's own file, so the friend migration is
    // tested without the move of the shared database. Friend 5 already has a row in the new table
    // and friend 6 does not.
    ASSERT_TRUE(dbtest::buildDatabase(db,
        { QStringLiteral(
              "CREATE TABLE FRIENDINFO (VOXLINID TEXT, PHONENUM TEXT, INTEGERMARK1 INTEGER, INTEGERMARK2 "
              "INTEGER, CONTACTNAME TEXT)"),
            QStringLiteral(
                "CREATE TABLE UserBaseInfo (voxlinId TEXT PRIMARY KEY,phoneNum TEXT,voxlinName TEXT,nickname "
                "TEXT,signature TEXT,faceUrl TEXT,large TEXT, friendSex int,country TEXT,birthday TEXT,email "
                "TEXT,qq TEXT,province TEXT,city TEXT)") },
        { { QStringLiteral("INSERT INTO FRIENDINFO VALUES (?,?,?,?,?)"), { "5", "131", 1, 0, "a" } },
            { QStringLiteral("INSERT INTO FRIENDINFO VALUES (?,?,?,?,?)"), { "6", "132", 1, 0, "b" } },
            { QStringLiteral("INSERT INTO UserBaseInfo (voxlinId, phoneNum) VALUES (?,?)"),
                { "5", "newer" } } }));
    DBManager::dbManagerDefault()->applyConfigDataBasePath(db);

    // Friend 5 keeps "newer" instead of taking 131 from the old table, while friend 6 is added
    // with 132: the migration fills gaps and does not overwrite.
    EXPECT_EQ(dbtest::selectAll(
                  db, QStringLiteral("SELECT voxlinId, phoneNum FROM UserBaseInfo ORDER BY voxlinId")),
        (QList<QVariantList> { { "5", "newer" }, { "6", "132" } }));
    EXPECT_TRUE(UserInfoManager::sharedInstance()->getFriendOlder2NewState());
    // Both friends get a row here, also friend 5, so an existing UserBaseInfo row does not make
    // the migration skip the rest of that friend's data.
    EXPECT_EQ(count(db, QStringLiteral("SELECT COUNT(*) FROM NewFriendInfo")), 2);
}
