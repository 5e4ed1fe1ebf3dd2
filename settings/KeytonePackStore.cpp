/*
 * Keeps the catalogue of keytone packs, merges the server's list into it and unpacks downloaded
 * packs. The catalogue is a map from ids of the form server id, underscore, kind to entry maps,
 * stored through UserInfoManager. mergeServerList and rowList work on a map the caller passes in,
 * whereas storeState reads, changes and writes the stored one. Ids also name folders, so the
 * functions that build ids or paths give an empty string for anything that is not made of digits.
 */
#include "settings/KeytonePackStore.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QJsonValue>
#include <QMultiMap>
#include <QRegularExpression>
#include <QStringList>

#include "core/CommonHelpers.h"
#include "core/UserInfoManager.h"
#include "settings/SafeZipExtractor.h"
#include "settings/ThemePackStore.h"
#include "ui/Image.h"

namespace KeytonePackStore {

namespace {

// At most 18 digits, which still fit in a signed 64-bit integer. A minus sign fails the test.
bool isDigits(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    return digits.match(text).hasMatch();
}

QString idText(const QVariant &value)
{
    // A number held as a double is written as an integer, 12.0 as "12", so no fraction or exponent
    // gets into an id.
    if (value.typeId() == QMetaType::Double)
        return QString::number(value.toLongLong());
    return value.toString();
}

// Gives a built-in row the fields of a downloaded entry, with no address and full progress.
QVariantMap builtIn(const char *id, const QString &name)
{
    return QVariantMap {
        { QStringLiteral("id"), QLatin1String(id) },
        { QStringLiteral("name"), name },
        { QStringLiteral("author"), QString() },
        { QStringLiteral("download_url"), QString() },
        { QStringLiteral("skinDownLoadType"), 3 },
        { QStringLiteral("skinDownLoadProgress"), QStringLiteral("1.0") },
        { QStringLiteral("hits"), 0 },
        { QStringLiteral("lock"), 0 },
        { QStringLiteral("thumb"), 0 },
    };
}

// Accepts 1 to 88 in at most two digits: "7" and "07" pass, "0", "89" and "100" do not.
bool isNote(const QString &text)
{
    if (text.isEmpty() || text.size() > 2 || !isDigits(text))
        return false;
    const int n = text.toInt();
    return n >= 1 && n <= 88;
}

} // namespace

// "12" with category "5" gives "12_5"; an empty category falls back to kDefaultKind.
QString keytoneIdFor(const QString &serverId, const QString &categoryId)
{
    const QString kind = categoryId.isEmpty() ? QLatin1String(kDefaultKind) : categoryId;
    if (!isDigits(serverId) || !isDigits(kind))
        return QString();
    return serverId + u'_' + kind;
}

bool isMelody(const QString &keytoneId)
{
    const QStringList parts = keytoneId.split(u'_');
    return parts.size() >= 2 && parts.at(1) == QLatin1String(kMelodyKind);
}

QString packFolder(const QString &keytoneId)
{
    const QStringList parts = keytoneId.split(u'_');
    // Built-in ids such as "-1_3" stop here because of the minus sign, so they have no folder.
    if (parts.size() != 2 || !isDigits(parts.at(0)) || !isDigits(parts.at(1)))
        return QString();
    return user_caches_dir() + QStringLiteral("/KeytonePack_") + keytoneId;
}

QVariantList builtInEntries()
{
    return { builtIn("-1_3", QStringLiteral("无")), builtIn("-2_3", QStringLiteral("系统")),
        builtIn("-3_5", QStringLiteral("致爱丽丝")) };
}

bool isCorrectServerString(const QVariantMap &item)
{
    // The same test as for theme packs.
    return ThemePackStore::isCorrectServerString(item);
}

// Refreshes known entries, adds new ones and drops old ones the server no longer lists if nothing
// of them was downloaded. The index in the server's list is stored as "num", which rowList sorts
// by.
void mergeServerList(QVariantMap &entries, const QJsonArray &list)
{
    // The clean-up below goes through this copy, so entries added in this call, also at progress
    // "0.0", are not removed again.
    const QVariantMap before = entries;
    QStringList matched;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (!list.at(i).isObject())
            continue;
        const QVariantMap item = list.at(i).toObject().toVariantMap();
        if (!isCorrectServerString(item))
            continue;
        const QString serverId = idText(item.value(QStringLiteral("id")));
        bool found = false;
        // Goes through the whole map because one server id can have several kinds, such as "12_3"
        // and "12_5". Only the descriptive fields and the position change; the download state
        // stays.
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it.key().section(u'_', 0, 0) != serverId)
                continue;
            QVariantMap entry = it.value().toMap();
            for (const char *field : { "name", "author", "thumb", "hits" })
                entry.insert(QLatin1String(field), item.value(QLatin1String(field)));
            entry.insert(QStringLiteral("num"), QString::number(i));
            it.value() = entry;
            matched << it.key();
            found = true;
        }
        if (found)
            continue;
        // Server ids name folders: anything but digits is dropped.
        const QString keytoneId = keytoneIdFor(serverId, idText(item.value(QStringLiteral("category_id"))));
        if (keytoneId.isEmpty())
            continue;
        QVariantMap entry = item;
        entry.insert(QStringLiteral("skinDownLoadType"), 0);
        entry.insert(QStringLiteral("skinDownLoadProgress"), QStringLiteral("0.0"));
        entry.insert(QStringLiteral("id"), keytoneId);
        entry.insert(QStringLiteral("num"), QString::number(i));
        entries.insert(keytoneId, entry);
    }
    // An empty list, or one without a known entry, removes nothing.
    if (matched.isEmpty())
        return;
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (matched.contains(it.key()))
            continue;
        const QString progress = it.value().toMap().value(QStringLiteral("skinDownLoadProgress")).toString();
        // For unlisted entries, "0.0" means removal, while "0.4", "1.0" or no stored progress at
        // all means the entry stays.
        if (!progress.isEmpty() && progress.toDouble() <= 0)
            entries.remove(it.key());
    }
}

// Built-in rows come first, then entries by "num". Two entries with the same number, such as a
// kept old one and a new one, both appear, in key order.
QVariantList rowList(const QVariantMap &entries)
{
    QVariantList rows = builtInEntries();
    const qsizetype count = entries.size();
    for (qsizetype p = 0; p < count; ++p) {
        for (const QVariant &value : entries) {
            const QVariantMap entry = value.toMap();
            if (leading_int_value(entry.value(QStringLiteral("num")).toString()) == p)
                rows << entry;
        }
    }
    return rows;
}

// Turns the content of a music file into a score, or an empty string if it is too large or not
// valid Base64. Colons separate steps and dots the notes within a step: "40.44:99:52" becomes
// "40.44:52", as 99 is no note and its step is left empty.
QString decodeMusicText(const QByteArray &raw)
{
    if (raw.size() > kMaxMusicFileBytes)
        return QString();
    QByteArray text = raw;
    // The strict decoding below would reject line breaks.
    text.replace('\r', QByteArray()).replace('\n', QByteArray());
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QString();
    QByteArray plain = *decoded;
    // XOR with the same byte undoes what encodeMusicText did.
    for (char &c : plain)
        c = char(static_cast<unsigned char>(c) ^ kMusicXorByte);
    QStringList steps;
    for (const QString &step : QString::fromUtf8(plain).split(u':')) {
        QStringList notes;
        for (const QString &note : step.split(u'.')) {
            if (isNote(note.trimmed()))
                notes << note.trimmed();
        }
        if (!notes.isEmpty())
            steps << notes.join(u'.');
        if (steps.size() >= kMaxScoreSteps)
            break;
    }
    return steps.join(u':');
}

QByteArray encodeMusicText(const QString &score)
{
    QByteArray bytes = score.toUtf8();
    for (char &c : bytes)
        c = char(static_cast<unsigned char>(c) ^ kMusicXorByte);
    return bytes.toBase64();
}

QVariantMap readEntries()
{
    return UserInfoManager::sharedInstance()->getKeyoneInfo().value_or(QVariantMap());
}

void writeEntries(const QVariantMap &entries)
{
    UserInfoManager::sharedInstance()->setKeyoneInfo(entries);
}

// Changes one stored entry. An unknown id is ignored, so a late report cannot bring back an entry
// that was removed.
void storeState(const QString &keytoneId, int state, const QString &progress)
{
    QVariantMap entries = readEntries();
    if (!entries.contains(keytoneId))
        return;
    QVariantMap entry = entries.value(keytoneId).toMap();
    entry.insert(QStringLiteral("skinDownLoadType"), state);
    // A null string means that the stored progress is kept.
    if (!progress.isNull())
        entry.insert(QStringLiteral("skinDownLoadProgress"), progress);
    entries.insert(keytoneId, entry);
    writeEntries(entries);
}

QString zipPath(const QString &keytoneId)
{
    const QString folder = packFolder(keytoneId);
    return folder.isEmpty() ? QString() : folder + u'/' + keytoneId + QStringLiteral(".zip");
}

// Unpacks the zip into its own folder and returns an empty string on success or else the error
// text. Success leaves the stored download state as it is; failure resets it.
QString installDownloadedPack(const QString &keytoneId)
{
    const QString zip = zipPath(keytoneId);
    if (zip.isEmpty())
        return QStringLiteral("not a keytone pack id");
    const QString folder = packFolder(keytoneId);
    // A keytone pack is a dozen small sounds or one score: far below the theme limits.
    SafeZipExtractor::Limits limits;
    limits.maxTotalBytes = 16 * 1024 * 1024;
    limits.maxEntries = 64;
    QString error = QFile::exists(zip) ? SafeZipExtractor::extract(zip, folder, limits)
                                       : QStringLiteral("the download is missing");
    // Removed whatever the outcome, so a failed archive is not found again on the next try.
    QFile::remove(zip);
    if (!error.isEmpty()) {
        // Files unpacked before the error go as well, leaving no half-installed pack.
        QDir(folder).removeRecursively();
        storeState(keytoneId, PausedOrFailed, QStringLiteral("0.0"));
        return error;
    }
    if (isMelody(keytoneId)) {
        QFile music(folder + QStringLiteral("/music.txt"));
        if (music.size() <= kMaxMusicFileBytes && music.open(QIODevice::ReadOnly)) {
            // One byte over the limit is requested, so a file that grew after the size check is
            // still refused by decodeMusicText.
            const QString score = decodeMusicText(music.read(kMaxMusicFileBytes + 1));
            // A melody pack with a missing or unreadable score still counts as installed; there is
            // just no score to save.
            if (!score.isEmpty())
                UserInfoManager::sharedInstance()->saveKeytoneStr(score, keytoneId);
        }
    }
    return QString();
}

} // namespace KeytonePackStore
