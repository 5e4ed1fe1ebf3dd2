#include "core/DBManager.h"

#include <QMutexLocker>

#include "core/DatabaseSchema.h"
#include "core/UserInfoManager.h"

namespace {

QMutex g_dbInstanceMutex;
std::unique_ptr<DBManager> g_instance;

} // namespace

DBManager *DBManager::dbManagerDefault()
{
    QMutexLocker lock(&g_dbInstanceMutex);
    if (!g_instance)
        g_instance.reset(new DBManager);
    return g_instance.get();
}

void DBManager::resetForTesting()
{
    QMutexLocker lock(&g_dbInstanceMutex);
    g_instance.reset();
}

DBManager::~DBManager()
{
    if (m_dbQueue)
        m_dbQueue->close();
}

QString DBManager::dataBasePath() const
{
    QMutexLocker lock(&m_fieldLock);
    return m_dataBasePath;
}

std::shared_ptr<DatabaseQueue> DBManager::dbQueue() const
{
    QMutexLocker lock(&m_fieldLock);
    return m_dbQueue;
}

void DBManager::applyConfigDataBasePath(const QString &path)
{
    if (path.isEmpty())
        return;
    QMutexLocker lock(&m_switchLock);
    {
        QMutexLocker fields(&m_fieldLock);
        if (path == m_dataBasePath)
            return;
        m_dataBasePath = path;
    }
    createDataBaseAndTableIfNotExistPath();
}

void DBManager::createDataBaseAndTableIfNotExistPath()
{
    // Release the previous file before anything of it may be moved: a connection kept open on the old
    // shared database would hold recent writes in its WAL, which a file copy would miss.
    std::shared_ptr<DatabaseQueue> previous;
    {
        QMutexLocker fields(&m_fieldLock);
        previous = std::move(m_dbQueue);
    }
    if (previous)
        previous->close();

    dbUpgrade();
    initDatabase();

    using namespace DatabaseSchema;
    runStatement(kCallRec);
    // Call histories made before message ids existed gain the column once; a table that has it already
    // is left alone, so a later open logs no "duplicate column" failure.
    if (auto queue = dbQueue()) {
        queue->inDatabase([](Database &db) {
            if (!db.columnNames(QStringLiteral("CALLREC")).contains(QStringLiteral("MESSAGEID"), Qt::CaseInsensitive))
                db.executeUpdate(kCallRecMessageId);
        });
    }
    for (const QString *sql : { &kNotUseIpPhoneNum, &kCallAlert, &kUserBaseInfo, &kTalkMsg, &kNewFriendInfo })
        runStatement(*sql);

    auto *store = UserInfoManager::sharedInstance();
    if (!store->getFriendOlder2NewState() && transferFriendOlder2NewFriend())
        store->saveFriendOlder2New(true);

    // The older group tables go before their replacements are made; nothing reads them any more.
    dropGroupChatTempTable();
    for (const QString *sql : { &kStrangerCallNumList, &kAbRecord, &kGroupChatInfo2, &kGroupChatListTop,
             &kGroupChatInfoExtra, &kGroupRelationInfo2, &kGroupSessionInfo, &kFriendOfFriend })
        runStatement(*sql);
    initRemind();
}

void DBManager::initDatabase()
{
    const QString path = dataBasePath();
    auto queue = std::make_shared<DatabaseQueue>(path);
    std::shared_ptr<DatabaseQueue> replaced;
    {
        QMutexLocker fields(&m_fieldLock);
        replaced = std::exchange(m_dbQueue, std::move(queue));
    }
    if (replaced)
        replaced->close();
}

void DBManager::runStatement(const QString &sql)
{
    if (auto queue = dbQueue())
        queue->inDatabase([&](Database &db) { db.executeUpdate(sql); });
}

void DBManager::dropGroupChatTempTable()
{
    auto queue = dbQueue();
    if (!queue)
        return;
    queue->inTransaction([](Database &db) {
        using namespace DatabaseSchema;
        for (const QString *sql :
            { &kDropOldGroupChatInfo, &kDropOldGroupMemberInfo, &kDropOldGroupRelationInfo })
            db.executeUpdate(*sql);
        return true;
    });
}

void DBManager::initRemind()
{
    SchemaHooks::instance().remindSetup();
}

namespace {

// One friend as the older table kept it: several rows, one per number.
struct OldFriend
{
    QString id;
    QString contactName;
    QString ownNumber;
    QString form1;
    QString form2;
    bool isNew = false;
    int rows = 0;
};

OldFriend readOldFriend(Database &db, const QString &id)
{
    OldFriend f;
    db.executeQuery(QStringLiteral("SELECT VOXLINID,PHONENUM,INTEGERMARK1,INTEGERMARK2,CONTACTNAME FROM "
                                   "FRIENDINFO WHERE VOXLINID = ? ORDER BY INTEGERMARK1  DESC "),
        { id }, [&](const Database::Row &row) {
            f.id = row.value(0).toString();
            f.contactName = row.value(4).toString();
            const QString phone = row.value(1).toString();
            if (row.value(2).toBool()) {
                // The marked row is the user's own number and carries the new-friend flag.
                f.ownNumber = phone;
                f.isNew = row.value(3).toBool();
            } else if (f.form1.isNull()) {
                f.form1 = phone;
            } else {
                f.form2 = phone;
            }
            ++f.rows;
            return true;
        });
    return f;
}

QString orEmpty(const QString &text)
{
    return text.isNull() ? QString(QLatin1String("")) : text;
}

} // namespace

bool DBManager::transferFriendOlder2NewFriend()
{
    auto queue = dbQueue();
    if (!queue)
        return false;
    QStringList ids;
    // A home that never had the older friend table has nothing to move, which counts as done.
    const bool opened = queue->inTransaction([&](Database &db) {
        if (!db.tableExists(QStringLiteral("FRIENDINFO")))
            return true;
        db.executeQuery(
            QStringLiteral("SELECT DISTINCT VOXLINID FROM FRIENDINFO"), {}, [&](const Database::Row &row) {
                ids.append(row.value(0).toString());
                return true;
            });
        return true;
    });
    if (!opened)
        return false;
    if (ids.isEmpty())
        return true;
    return queue->inTransaction([&](Database &db) {
        for (const QString &id : std::as_const(ids)) {
            const OldFriend f = readOldFriend(db, id);
            if (f.rows == 0)
                continue;
            // An id already present keeps its newer row; the failed insert is ignored.
            db.executeUpdate(QStringLiteral("INSERT INTO UserBaseInfo(voxlinId,phoneNum) values(?,?)"),
                { f.id, orEmpty(f.ownNumber) });
            db.executeUpdate(
                QStringLiteral("INSERT INTO NewFriendInfo(voxlinId,formatPhoneNum1,formatPhoneNum2,"
                               "isNew,remark) VALUES(?,?,?,?,?)"),
                { f.id, orEmpty(f.form1), orEmpty(f.form2), f.isNew, orEmpty(f.contactName) });
        }
        return true;
    });
}
