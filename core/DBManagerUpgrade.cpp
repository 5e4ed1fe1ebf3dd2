// Bringing an older installation's data into the account: the shared database and the device-wide
// theme and keytone settings and files. Nothing is deleted until its copy is known to be complete;
// whatever cannot be copied stays where it was and is tried again at the next open.
#include "core/DBManager.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include "core/CommonHelpers.h"
#include "core/DeviceHardwareInfo.h"
#include "core/UserInfoManager.h"
#include "platform/DeviceIdentity.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace {

QMutex g_versionMutex;
QString g_bundleVersionOverride;

// A moved user-defaults key holds this afterwards.
constexpr int kMovedMark = -100;

QString bundleVersion()
{
    QMutexLocker lock(&g_versionMutex);
    return g_bundleVersionOverride.isNull() ? platform::DeviceIdentity::bundleVersion()
                                            : g_bundleVersionOverride;
}

// The integer a version text starts with ("12.3" is 12, "abc" is 0), as versions are compared.
qint64 leadingInteger(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype end = 0;
    if (end < t.size() && (t[end] == u'-' || t[end] == u'+'))
        ++end;
    while (end < t.size() && t[end].isDigit() && end < 18)
        ++end;
    return t.left(end).toLongLong();
}

void removeDatabaseFiles(const QString &path)
{
    for (const char *suffix : { "", "-wal", "-shm", "-journal" })
        QFile::remove(path + QLatin1String(suffix));
}

// Copies a database file through SQLite (so pages still in a WAL are included) and puts the copy in
// place of `target` only when it is complete and consistent.
bool copyDatabaseVerified(const QString &source, const QString &target)
{
    const QString partial = target + QStringLiteral(".partial");
    removeDatabaseFiles(partial);
    bool ok = false;
    {
        Database from(source);
        if (from.open(Database::OpenMode::Existing)) {
            const qint64 pages = from.queryValue(QStringLiteral("PRAGMA page_count")).toLongLong();
            if (from.backupTo(partial)) {
                // Pages are copied as they are, so a damaged source shows up as a damaged copy.
                Database copy(partial);
                ok = copy.open(Database::OpenMode::Existing) && copy.integrityOk()
                    && copy.queryValue(QStringLiteral("PRAGMA page_count")).toLongLong() == pages;
            }
        }
    }
    if (ok) {
        removeDatabaseFiles(target);
        ok = QFile::rename(partial, target);
    }
    if (!ok)
        removeDatabaseFiles(partial);
    return ok;
}

// Copies a file or folder to `target`, keeping whatever the target already has, and answers whether
// every source file now has a complete counterpart there.
bool copyItemVerified(const QString &source, const QString &target)
{
    const QFileInfo info(source);
    if (info.isSymLink())
        return false;
    if (info.isFile()) {
        if (QFileInfo::exists(target))
            return QFileInfo(target).isFile();
        const QString partial = target + QStringLiteral(".partial");
        QFile::remove(partial);
        if (!QFile::copy(source, partial) || QFileInfo(partial).size() != info.size()) {
            QFile::remove(partial);
            return false;
        }
        return QFile::rename(partial, target);
    }
    if (!info.isDir() || !platform::ensureDir(target))
        return false;
    const QDir dir(source);
    const auto entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : entries) {
        if (!copyItemVerified(dir.filePath(name), target + u'/' + name))
            return false;
    }
    return true;
}

// Whether any table of the database holds a row. A database that the open sequence made after an
// earlier failed move holds only the empty schema and may be replaced by the moved one.
bool holdsRows(const QString &path)
{
    Database db(path);
    if (!db.open(Database::OpenMode::Existing))
        return true;
    QStringList tables;
    db.executeQuery(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"), {},
        [&](const Database::Row &row) {
            tables.append(row.value(0).toString());
            return true;
        });
    for (QString table : std::as_const(tables)) {
        // A table name cannot be a bound parameter; it comes from the file's own schema and is quoted.
        table.replace(u'"', QLatin1String("\"\""));
        if (db.queryValue(QStringLiteral("SELECT EXISTS(SELECT 1 FROM \"%1\")").arg(table)).toInt() != 0)
            return true;
    }
    return false;
}

bool removeItem(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool isThemeOrKeytoneItem(const QString &name)
{
    static const QStringList exact { QStringLiteral("ThemeIcon"), QStringLiteral("ThemeInfo"),
        QStringLiteral("themecfg.txt"), QStringLiteral("KeyoneInfo"), QStringLiteral("KeypadBg") };
    return name.contains(QLatin1String("KeytonePack_")) || name.contains(QLatin1String("ThemePack_"))
        || exact.contains(name);
}

} // namespace

void DBManager::setBundleVersionForTesting(const QString &version)
{
    QMutexLocker lock(&g_versionMutex);
    g_bundleVersionOverride = version;
}

QString DBManager::oldSharedDatabasePath()
{
    return caches_dir() + QStringLiteral("/Voxl/Voxl.sqlite");
}

void DBManager::dbUpgrade()
{
    auto *store = UserInfoManager::sharedInstance();
    const QString bundle = bundleVersion();
    QString stored = store->getCurrentSqlLiteId();
    if (stored.isEmpty()) {
        stored = QStringLiteral("1");
        store->saveCurrentSqlLiteId(stored);
    }
    if (leadingInteger(stored) >= leadingInteger(bundle))
        return;

    const bool jailBroken = DeviceHardwareInfo::isJailBrokenBool();
    if (jailBroken || !QFileInfo::exists(oldSharedDatabasePath())) {
        // Without an old database there is nothing to move yet; the check repeats at the next open.
        if (jailBroken)
            store->saveCurrentSqlLiteId(bundle);
        return;
    }
    const QString accountName = store->getUserName();
    if (accountName.isEmpty())
        return;
    if (!moveOldSharedDatabase(accountName))
        return;
    copyThemeAndKeytonePack_Files();
    store->saveCurrentSqlLiteId(bundle);
}

bool DBManager::moveOldSharedDatabase(const QString &accountName)
{
    const QString source = oldSharedDatabasePath();
    const QString name = safe_path_component(accountName);
    const QString folder = caches_dir() + u'/' + name;
    const QString target = folder + u'/' + name + QStringLiteral(".sqlite");
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(source).absoluteFilePath())
        return false;
    if (!platform::ensureDir(folder))
        return false;
    // The account already has a database with data of its own: overwriting it would lose that data,
    // so both files stay and the move is tried again later.
    if (QFileInfo::exists(target)) {
        if (holdsRows(target)) {
            qWarning("old shared database kept: the account's own database already holds data");
            return false;
        }
    }
    if (!copyDatabaseVerified(source, target)) {
        qWarning("old shared database kept: its copy could not be completed");
        return false;
    }
    removeDatabaseFiles(source);
    return true;
}

void DBManager::copyThemeAndKeytonePack_Files()
{
    auto *store = UserInfoManager::sharedInstance();

    const QString keytonePackId = store->defaultsValue(QStringLiteral("keytoneIDs")).toString();
    if (!keytonePackId.isEmpty()) {
        store->saveNewKeytoneId(store->defaultsValue(QStringLiteral("NewKeytoneId")).toInt());
        store->saveKeytoneID(keytonePackId);
        store->saveKeytoneStr(store->defaultsValue(keytonePackId).toString(), keytonePackId);
    }

    const QVariant keypadBg = store->defaultsValue(QStringLiteral("keypadBgID123"));
    if (keypadBg.isValid() && keypadBg.toInt() != kMovedMark) {
        store->saveKeypadBgID(keypadBg.toInt());
        store->saveDownLoadKeypadBgID(keypadBg.toInt());
        store->setDefaultsValue(QStringLiteral("keypadBgID123"), kMovedMark);
    }

    const QVariant skin = store->defaultsValue(QStringLiteral("SkinNewId"));
    if (skin.isValid() && skin.toInt() != kMovedMark) {
        store->saveNewSkinId(skin.toInt());
        store->saveThemePackID(store->defaultsValue(QStringLiteral("themePackID123")).toString());
        store->setDefaultsValue(QStringLiteral("SkinNewId"), kMovedMark);
    }

    const QString accountFolder = user_caches_dir();
    if (!platform::ensureDir(accountFolder))
        return;
    // The files are copied as they are on disk, so settings still waiting for the writer go there first.
    platform::PropertyList::flush();
    const QString ownFolderName = QFileInfo(accountFolder).fileName();
    QStringList copied;
    const QDir caches(caches_dir());
    for (const QString &name : caches.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (!isThemeOrKeytoneItem(name) || name == ownFolderName)
            continue;
        const QString source = caches.filePath(name);
        if (copyItemVerified(source, accountFolder + u'/' + name)) {
            qInfo().noquote() << QStringLiteral("文件拷贝成功！");
            copied.append(name);
            removeItem(source);
        } else {
            qInfo().noquote() << QStringLiteral("文件拷贝失败！");
        }
    }
    qInfo().noquote() << QStringLiteral("拷贝成功的文件:%1").arg(copied.join(QStringLiteral(", ")));
}
