#include "dialer/CallNumDB.h"

#include "dialer/DialerData.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include "core/Database.h"
#include "core/MyLog.h"
#include "core/UserInfoManager.h"
#include "dialer/ZipUnpacker.h"
#include "platform/Dispatch.h"
#include "platform/Paths.h"

namespace {

std::mutex g_archiveMutex;
QString g_archiveForTesting;

} // namespace

CallNumDB::CallNumDB()
{
    initDatabase();
}

QString CallNumDB::databasePath()
{
    return QDir(platform::documentsDir()).filePath(QStringLiteral("callHomeDB.db"));
}

QString CallNumDB::archivePath()
{
    {
        std::lock_guard lock(g_archiveMutex);
        if (!g_archiveForTesting.isEmpty())
            return g_archiveForTesting;
    }
    const QString name = QStringLiteral("callHomeDB.zip");
    if (const QString found = dialerDataPath(name); !found.isEmpty())
        return found;
    return QDir(QStringLiteral(VOXLIN_BUILD_DATA_DIR)).filePath(name);
}

void CallNumDB::setArchivePathForTesting(const QString &path)
{
    std::lock_guard lock(g_archiveMutex);
    g_archiveForTesting = path;
}

namespace {

// The unpacked file as it is: no journal change, nothing created when it is missing.
std::unique_ptr<Database> openExisting(const QString &path)
{
    auto db = std::make_unique<Database>(path);
    if (!db->open(Database::OpenMode::Existing))
        return nullptr;
    // Nothing else writes the file: keeping the lock spares each lookup the file-lock and header
    // checks of a fresh read transaction, most of its cost.
    db->queryValue(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE"));
    return db;
}

} // namespace

void CallNumDB::open()
{
    auto db = openExisting(databasePath());
    std::lock_guard lock(m_state->mutex);
    m_state->db = std::move(db);
    m_state->answers.clear();
}

void CallNumDB::initDatabase()
{
    const QString path = databasePath();
    UserInfoManager *settings = UserInfoManager::sharedInstance();
    if (settings->getDataBaseVer().toDouble() < QString::fromLatin1(kDataVersion).toDouble()
        && QFile::exists(path))
        QFile::remove(path);
    if (QFile::exists(path)) {
        open();
        return;
    }
    const QString archive = archivePath();
    platform::dispatch_global_async([state = m_state, archive, path] {
        QString error;
        // Entries are unpacked under a temporary name and renamed, so a half-written file is never
        // taken for the database at the next launch.
        if (!ZipUnpacker::unpack(archive, QFileInfo(path).path(), &error)) {
            MyLog::sharedInstance()->printLogMsg(QStringLiteral("归属地数据库解压失败: ") + error);
            return;
        }
        MyLog::sharedInstance()->printLogMsg(QStringLiteral("归属地数据库解压成功"));
        UserInfoManager::sharedInstance()->setDataBaseVer(QString::fromLatin1(kDataVersion));
        // The desktop has no device backup to keep the file out of.
        auto db = openExisting(path);
        std::lock_guard lock(state->mutex);
        state->db = std::move(db);
    });
}

bool CallNumDB::isReady() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->db != nullptr;
}

QString CallNumDB::lookup(const QString &sql, int table, int key) const
{
    const quint64 slot = (quint64(quint32(table)) << 32) | quint32(key);
    std::lock_guard lock(m_state->mutex);
    if (!m_state->db)
        return QString(QLatin1String(""));
    const auto kept = m_state->answers.constFind(slot);
    if (kept != m_state->answers.cend())
        return *kept;
    QString location(QLatin1String(""));
    const QVariant value = m_state->db->queryValue(sql, { key });
    if (value.isValid() && !value.isNull())
        location = value.toString();
    if (m_state->answers.size() >= kMaxKeptAnswers)
        m_state->answers.clear();
    m_state->answers.insert(slot, location);
    return location;
}

QString CallNumDB::getCityInfoByPhoneNum(int prefix) const
{
    return lookup(QStringLiteral("SELECT location FROM mob_location where _id=?"), 0, prefix);
}

QString CallNumDB::getCityInfoByFixedNum(int areaCode) const
{
    return lookup(QStringLiteral("SELECT location FROM tel_location where _id=?"), 1, areaCode);
}
