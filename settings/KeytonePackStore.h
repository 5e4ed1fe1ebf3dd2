#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The keytone packs of the signed-in user: the records in "KeyoneInfo" keyed by keytone id
// ("<server id>_<kind>"), the three built-in keytones, the merge of a server list into the records
// and the reading of a melody pack's scrambled score.
namespace KeytonePackStore {

// Every melody pack's "music.txt" is scrambled with this byte; the pack generator uses the same one.
#ifndef VOXLIN_KEYTONE_MUSIC_XOR
#error "VOXLIN_KEYTONE_MUSIC_XOR is set by the build"
#endif
inline constexpr unsigned char kMusicXorByte = VOXLIN_KEYTONE_MUSIC_XOR;
// A larger "music.txt" is refused unread; a longer score is cut.
inline constexpr qsizetype kMaxMusicFileBytes = 256 * 1024;
inline constexpr qsizetype kMaxScoreSteps = 4096;
inline constexpr const char *kMelodyKind = "5";
inline constexpr const char *kDefaultKind = "3";

// "<id>_<kind>" with the kind "3" when none is given; empty unless both are digits only, since the
// id names the pack's folder.
QString keytoneIdFor(const QString &serverId, const QString &categoryId);
bool isMelody(const QString &keytoneId);
// The pack folder "KeytonePack_<keytone id>" in the user's caches folder; empty for an id that is
// not made of digits around one "_" (the built-ins have no folder).
QString packFolder(const QString &keytoneId);

// "无", "系统", "致爱丽丝": made afresh, never stored.
QVariantList builtInEntries();
bool isCorrectServerString(const QVariantMap &item);
// Folds a server list into the stored entries (keyed by keytone id). Entries whose number matches
// an item take its name, author, thumb, hits and position; other items become new entries in state
// 0. Only when something matched, stored entries that were neither matched nor started go.
void mergeServerList(QVariantMap &entries, const QJsonArray &list);
// The built-ins, then the stored entries by "num"; an entry whose "num" is not below the number of
// stored entries is left out.
QVariantList rowList(const QVariantMap &entries);

// The score of a melody pack from its "music.txt": line breaks dropped, Base64, XOR with
// kMusicXorByte, UTF-8. Only note numbers 1-88 survive (a step without any is dropped) and the score
// is capped; empty when nothing usable is left.
QString decodeMusicText(const QByteArray &raw);
// The generator's side, for tests and tools.
QByteArray encodeMusicText(const QString &score);

enum DownLoadType { NotDownloaded = 0, Downloading = 1, PausedOrFailed = 2, Installed = 3 };

// "KeyoneInfo", read afresh each time; an empty map when there is none.
QVariantMap readEntries();
void writeEntries(const QVariantMap &entries);
// Sets the state (and the progress, when not null) of a stored entry; nothing without one.
void storeState(const QString &keytoneId, int state, const QString &progress = QString());
// "<folder>/<keytone id>.zip"; empty when the id names no folder.
QString zipPath(const QString &keytoneId);
// Unpacks the downloaded zip with the safe extractor and deletes it; a melody's score is then read
// from its "music.txt" and stored under the keytone id. Empty on success, else why the pack was
// refused (then nothing of it is left and its next download starts afresh).
QString installDownloadedPack(const QString &keytoneId);

} // namespace KeytonePackStore
