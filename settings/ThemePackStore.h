#pragma once

#include <QJsonArray>
#include <QObject>

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <functional>

// The theme packs of the signed-in user: the records in "ThemeInfo" with their download state, the pack
// folders "ThemePack_<id>" in the user's caches folder, the merge of a server list into the records and
// the unpacking of a downloaded pack.
namespace ThemePackStore {

enum DownLoadType { NotDownloaded = 0, Downloading = 1, PausedOrFailed = 2, Installed = 3 };

// "<server id>_1"; empty unless the server id is digits only, since the id names a folder that an
// uninstall deletes.
QString packIdForServerId(const QString &serverId);
QString serverIdOf(const QString &packId);
bool isValidThemePackId(const QString &packId);
// Empty for an id that is not a pack id made by packIdForServerId.
QString packFolder(const QString &packId);
QString zipPath(const QString &packId);

QVariantMap readThemeInfo();
void writeThemeInfo(const QVariantMap &info);
QVariantMap builtinRecord();
// The built-in theme's record, then the stored records in the order of their "num".
QVariantList rowList();
// A server entry worth a record: not empty, with non-empty "id", "name" and "download_url".
bool isCorrectServerString(const QVariantMap &entry);
// Folds a fetched list into the records; server ids whose file changed join needUpdate.
void mergeServerList(QVariantMap &info, const QJsonArray &list, QStringList &needUpdate);
// Stores the state into the pack's record; nothing when there is no record.
void setDownLoadType(const QString &packId, int state);

QStringList updateThemeIds();
void storeUpdateThemeIds(const QStringList &ids);

// Sets the three download counters of a pack so that its next download starts afresh.
void forgetProgress(const QString &packId);
// Checks the downloaded zip against the record's "file_md5", unpacks it into the pack folder and
// deletes it. Empty on success, else why the pack was refused; the pack is then not installed.
// A refused pack leaves the version already in the folder untouched.
QString installDownloadedPack(const QString &packId, const QString &expectedMd5);
// The same on a worker thread; done runs on the GUI thread with the error text while context lives.
void installDownloadedPackAsync(const QString &packId, const QString &expectedMd5, QObject *context,
    std::function<void(const QString &)> done);
// The file work of an install, safe on any thread: the md5 check, the unpacking beside the folder and
// the swap into it; the zip is deleted in every case.
QString checkAndUnpack(const QString &zip, const QString &folder, const QString &expectedMd5);
// Whether the pack's folder holds an unpacked version (not only a download in progress).
bool hasInstalledFiles(const QString &packId);
void uninstall(const QString &packId);

// Sets the signed-in user's entry of a per-user dictionary ("userThemeDictionary", "userKeyPadDictionary").
void setSignedInUserEntry(const QString &dictionaryKey, const QVariant &value);

} // namespace ThemePackStore
