/*
 * Keeps the theme pack records in the account file "ThemeInfo" and puts the packs' files in place
 * under the caches folder. mergeServerList folds a server list into a map held by the caller, who
 * must write it back, while setDownLoadType and uninstall read, change and write the stored map
 * themselves. A pack id such as "12_1" links a record to its folder, its zip and its progress
 * keys. Installing checks the md5, unpacks beside the folder and swaps by rename; it leaves the
 * record's state alone, which setDownLoadType sets separately.
 */
#include "settings/ThemePackStore.h"

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "platform/Dispatch.h"
#include "settings/SafeZipExtractor.h"

#include <algorithm>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMetaObject>
#include <QPointer>
#include <QRegularExpression>

namespace ThemePackStore {

namespace {

const QString kType = QStringLiteral("skinDownLoadType");
const QString kProgress = QStringLiteral("skinDownLoadProgress");

bool isDigits(const QString &text)
{
    static const QRegularExpression digits(
        QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,18}")));
    return digits.match(text).hasMatch();
}

// A plain toString on a large double could give an exponent form, which isDigits would refuse.
QString idText(const QVariant &value)
{
    // The server writes ids as text, but a number is the same id.
    return value.typeId() == QMetaType::Double ? QString::number(value.toLongLong()) : value.toString();
}

} // namespace

// Turns "12" into "12_1". Text that is not 1 to 18 digits gives a null string, which
// mergeServerList takes as a reason to skip the entry.
QString packIdForServerId(const QString &serverId)
{
    return isDigits(serverId) ? QStringLiteral("%1_%2").arg(serverId, QStringLiteral("1")) : QString();
}

// Turns "12_1" back into "12"; an id without an underscore comes back whole.
QString serverIdOf(const QString &packId)
{
    return packId.section(u'_', 0, 0);
}

// The whole text must match, so separators and dots cannot get into the folder name that
// packFolder builds from the id.
bool isValidThemePackId(const QString &packId)
{
    static const QRegularExpression id(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,18}_1")));
    return id.match(packId).hasMatch();
}

QString packFolder(const QString &packId)
{
    if (!isValidThemePackId(packId))
        return QString();
    return user_caches_dir() + QStringLiteral("/ThemePack_") + packId;
}

// The zip lies inside the pack's own folder, which is why hasInstalledFiles has to look past it.
QString zipPath(const QString &packId)
{
    const QString folder = packFolder(packId);
    return folder.isEmpty() ? QString() : folder + u'/' + packId + QStringLiteral(".zip");
}

QVariantMap readThemeInfo()
{
    return UserInfoManager::sharedInstance()
        ->readAccountFile(QStringLiteral("ThemeInfo"))
        .value_or(QVariantMap());
}

void writeThemeInfo(const QVariantMap &info)
{
    UserInfoManager::sharedInstance()->writeAccountFile(QStringLiteral("ThemeInfo"), info);
}

// The id "0" is not a valid pack id, so packFolder gives no folder for this record.
QVariantMap builtinRecord()
{
    return { { QStringLiteral("id"), QStringLiteral("0") },
        { QStringLiteral("name"), QStringLiteral("默认主题") }, { kType, int(Installed) },
        { kProgress, QStringLiteral("1.0") }, { QStringLiteral("lock"), 0 }, { QStringLiteral("new"), 0 },
        { QStringLiteral("hits"), 0 }, { QStringLiteral("filesize"), 258048 } };
}

QVariantList rowList()
{
    const QVariantMap info = readThemeInfo();
    QVariantList rows { builtinRecord() };
    // A record whose "num" lies outside 0..count-1 is not listed, as a gap in the numbers hides one.
    for (int i = 0; i < info.size(); ++i) {
        for (auto it = info.cbegin(); it != info.cend(); ++it) {
            const QVariantMap record = it.value().toMap();
            // A missing "num" converts to 0, so without the contains test such a record would be
            // listed at position 0.
            if (record.value(QStringLiteral("num")).toString().toInt() == i
                && record.contains(QStringLiteral("num")))
                rows.append(record);
        }
    }
    return rows;
}

bool isCorrectServerString(const QVariantMap &entry)
{
    return !entry.isEmpty() && !idText(entry.value(QStringLiteral("id"))).isEmpty()
        && !entry.value(QStringLiteral("name")).toString().isEmpty()
        && !entry.value(QStringLiteral("download_url")).toString().isEmpty();
}

// Updates info in place and adds to needUpdate the server ids whose md5 changed. An empty list
// changes nothing, so an empty answer does not wipe the known packs.
void mergeServerList(QVariantMap &info, const QJsonArray &list, QStringList &needUpdate)
{
    if (list.isEmpty())
        return;
    // Incomplete entries count as offered too, so a known pack keeps its old record when the loop
    // below skips its entry.
    QStringList offered;
    for (const QJsonValue &value : list)
        offered.append(idText(value.toObject().value(QStringLiteral("id")).toVariant()));
    for (auto it = info.begin(); it != info.end();) {
        if (!offered.contains(serverIdOf(it.value().toMap().value(QStringLiteral("id")).toString())))
            it = info.erase(it);
        else
            ++it;
    }
    for (qsizetype j = 0; j < list.size(); ++j) {
        if (!list.at(j).isObject())
            continue;
        const QVariantMap entry = list.at(j).toObject().toVariantMap();
        if (!isCorrectServerString(entry))
            continue;
        const QString serverId = idText(entry.value(QStringLiteral("id")));
        const QString packId = packIdForServerId(serverId);
        if (packId.isEmpty())
            continue;
        // The number is the position in the server's list with skipped entries counted: a skipped
        // entry at 1 leaves the numbers 0 and 2.
        const QString num = QString::number(j);
        if (info.contains(packId)) {
            QVariantMap record = info.value(packId).toMap();
            // Only these descriptive fields are refreshed; the download state and the pack id in
            // the record stay as they were.
            for (const char *key : { "name", "author", "thumb", "hits", "download_url", "unlocktips" })
                record.insert(QString::fromLatin1(key), entry.value(QString::fromLatin1(key)));
            record.insert(QStringLiteral("num"), num);
            // An installed pack keeps its lock value, whatever the server now says.
            if (record.value(kType).toInt() != Installed)
                record.insert(QStringLiteral("lock"), entry.value(QStringLiteral("lock")));
            const QString md5 = entry.value(QStringLiteral("file_md5")).toString();
            // The new md5 is stored at once, so merging the same list again does not report the
            // pack twice. The download state is not touched: an installed pack stays installed
            // while it waits for its update.
            if (!md5.isEmpty() && md5 != record.value(QStringLiteral("file_md5")).toString()) {
                record.insert(kProgress, QStringLiteral("0.0"));
                record.insert(QStringLiteral("file_md5"), md5);
                // The earlier total is kept; the counts restart.
                UserInfoManager::sharedInstance()->setDefaultsValue(
                    QStringLiteral("PROGRESS%1").arg(packId), QString::asprintf("%f", 0.0), false);
                UserInfoManager::sharedInstance()->setDefaultsValue(
                    QStringLiteral("Percentage%1").arg(packId), QString::asprintf("%f", 0.0), false);
                if (!needUpdate.contains(serverId))
                    needUpdate.append(serverId);
            }
            info.insert(packId, record);
        } else {
            QVariantMap record = entry;
            // The server's id gives way to the pack id, the form that the erase loop above and the
            // map key expect.
            record.insert(QStringLiteral("id"), packId);
            record.insert(kType, int(NotDownloaded));
            record.insert(kProgress, QStringLiteral("0.0"));
            record.insert(QStringLiteral("num"), num);
            info.insert(packId, record);
        }
    }
}

// Does nothing for a pack without a record. It rewrites the whole stored map, so a copy read
// before this call and written after it would undo the change.
void setDownLoadType(const QString &packId, int state)
{
    QVariantMap info = readThemeInfo();
    if (info.isEmpty() || !info.contains(packId))
        return;
    QVariantMap record = info.value(packId).toMap();
    record.insert(kType, state);
    info.insert(packId, record);
    writeThemeInfo(info);
}

QStringList updateThemeIds()
{
    const QString text = UserInfoManager::sharedInstance()
                             ->loadUserConfigFile()
                             .value_or(QVariantMap())
                             .value(QStringLiteral("UpdateThemeId"))
                             .toString();
    // The stored text ends in a comma, as in "12,15,"; skipping empty parts gives two ids, and an
    // empty text gives none.
    return text.split(u',', Qt::SkipEmptyParts);
}

void storeUpdateThemeIds(const QStringList &ids)
{
    // Empty, not null: the store skips a null text, and "none" must replace an earlier list.
    QString text = QStringLiteral("");
    for (const QString &id : ids)
        text += id + u',';
    UserInfoManager::sharedInstance()->saveUserConfigFileByKey(QStringLiteral("UpdateThemeId"), text);
}

void forgetProgress(const QString &packId)
{
    auto *user = UserInfoManager::sharedInstance();
    user->setDefaultsValue(QStringLiteral("PROGRESS%1").arg(packId), QString(), false);
    user->setDefaultsValue(QStringLiteral("Percentage%1").arg(packId), QString());
}

// Returns an empty string on success and the reason otherwise. It does not touch the records or
// progress values, so the asynchronous installer can run it on a worker and leave forgetProgress
// to its finish step.
QString checkAndUnpack(const QString &zip, const QString &folder, const QString &expectedMd5)
{
    QString error;
    QFile file(zip);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the download is missing");
    } else {
        QCryptographicHash md5(QCryptographicHash::Md5);
        md5.addData(&file);
        file.close();
        // An empty expected md5 skips the comparison. The computed text is in lower case, hence
        // the conversion of the expected one.
        if (!expectedMd5.isEmpty() && QString::fromLatin1(md5.result().toHex()) != expectedMd5.toLower())
            error = QStringLiteral("the download does not match its md5");
    }
    // Unpacked beside the pack folder first: the version in the folder, maybe the one in use, stays
    // whole until the new one is complete, and a refused one never touches it.
    const QString staging = folder + QStringLiteral(".unpacking");
    // Clears what an interrupted earlier run may have left, so old files do not mix with the new
    // pack.
    QDir(staging).removeRecursively();
    if (error.isEmpty())
        error = SafeZipExtractor::extract(zip, staging);
    // The zip goes whether or not it unpacked; were it left after a failed first download, the
    // folder could not be removed below.
    QFile::remove(zip);
    if (error.isEmpty()) {
        const QString previous = folder + QStringLiteral(".previous");
        QDir(previous).removeRecursively();
        QDir dir;
        // The old folder moves aside before the new one takes its name, because a rename does not
        // replace an existing folder. If the first rename fails, the second is not tried and the
        // folder is still in place; if the second fails, the folder is gone and the earlier
        // version moves back.
        if ((QDir(folder).exists() && !dir.rename(folder, previous)) || !dir.rename(staging, folder)) {
            // Put back what was there, so that the pack in use keeps working.
            if (!QDir(folder).exists())
                dir.rename(previous, folder);
            error = QStringLiteral("the pack could not be put in place");
        }
        QDir(previous).removeRecursively();
    }
    QDir(staging).removeRecursively();
    if (!error.isEmpty()) {
        // The partial file goes first because rmdir removes only an empty folder. For the same
        // reason a failed update cannot take an installed version with it.
        QFile::remove(zip + QStringLiteral(".temp"));
        // A first download that failed leaves no empty folder behind.
        QDir(folder).rmdir(folder);
    }
    return error;
}

// Hashes and unpacks on the calling thread and returns when done; installDownloadedPackAsync does
// the same work without blocking.
QString installDownloadedPack(const QString &packId, const QString &expectedMd5)
{
    const QString zip = zipPath(packId);
    if (zip.isEmpty())
        return QStringLiteral("not a theme pack id");
    const QString error = checkAndUnpack(zip, packFolder(packId), expectedMd5);
    if (!error.isEmpty())
        forgetProgress(packId);
    return error;
}

void installDownloadedPackAsync(const QString &packId, const QString &expectedMd5, QObject *context,
    std::function<void(const QString &)> done)
{
    const QString zip = zipPath(packId);
    const QString folder = packFolder(packId);
    const auto finish = [packId, done](const QString &error) {
        if (!error.isEmpty())
            forgetProgress(packId);
        done(error);
    };
    // Even a bad id is reported through the event loop, so done does not run inside this call and
    // the caller can finish its own setup first.
    if (zip.isEmpty()) {
        QMetaObject::invokeMethod(
            context, [finish] { finish(QStringLiteral("not a theme pack id")); }, Qt::QueuedConnection);
        return;
    }
    // Hashing and inflating a large pack takes far longer than a frame: a worker does it.
    QPointer<QObject> guard(context);
    platform::dispatch_global_async([zip, folder, expectedMd5, guard, finish] {
        const QString error = checkAndUnpack(zip, folder, expectedMd5);
        // Posting to the application object brings the result back to its thread, where guard is
        // tested just before use. If context has gone by then, neither done nor forgetProgress
        // runs.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, finish, error] {
                if (guard)
                    finish(error);
            },
            Qt::QueuedConnection);
    });
}

// Looks only at files directly in the folder. A finished or partial download there does not count
// as an installed pack.
bool hasInstalledFiles(const QString &packId)
{
    const QString folder = packFolder(packId);
    if (folder.isEmpty())
        return false;
    const QStringList files = QDir(folder).entryList(QDir::Files);
    return std::any_of(files.begin(), files.end(), [](const QString &name) {
        return !name.endsWith(QLatin1String(".zip")) && !name.endsWith(QLatin1String(".temp"));
    });
}

// Removes the files but keeps the record, reset to not downloaded, so the pack stays in the list
// and can be fetched again.
void uninstall(const QString &packId)
{
    const QString folder = packFolder(packId);
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
    QVariantMap info = readThemeInfo();
    if (info.contains(packId)) {
        QVariantMap record = info.value(packId).toMap();
        record.insert(kProgress, QStringLiteral("0.0"));
        record.insert(kType, int(NotDownloaded));
        info.insert(packId, record);
        writeThemeInfo(info);
    }
    forgetProgress(packId);
}

// One dictionary holds an entry per user name. Reading it, changing one entry and writing it back
// keeps the other users' values; a missing dictionary starts empty.
void setSignedInUserEntry(const QString &dictionaryKey, const QVariant &value)
{
    auto *user = UserInfoManager::sharedInstance();
    QVariantMap map = user->defaultsValue(dictionaryKey).toMap();
    map.insert(user->getUserName(), value);
    user->setDefaultsValue(dictionaryKey, map);
}

} // namespace ThemePackStore
