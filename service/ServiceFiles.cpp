/*
 * Keeps two folders under one root, one for resources and one for avatars, and turns request names
 * into paths within them. open must run first: until it sets the folder members, lookups give an
 * empty path and storeAvatar refuses. Lookups pass through existing, writes through
 * writeAtomically. The compiled-in manifest supplies the skin list and maps an id to the variant
 * that switchSkinVariant copies over the theme file.
 */
#include "service/ServiceFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace {

constexpr qint64 kSeededSizes[] = { 1000, 64 * 1024, 1024 * 1024 };

// QSaveFile writes to a temporary file and commit renames it over the path, so a reader meets the
// old content or the new, not a part of it. A failed open or a short write skips the commit and
// leaves the old file.
bool writeAtomically(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

} // namespace

bool ServiceFiles::open(const QString &root)
{
    m_resources = root + QStringLiteral("/resources");
    m_avatars = root + QStringLiteral("/avatars");
    if (!QDir().mkpath(m_resources) || !QDir().mkpath(m_avatars))
        return false;
    // The skin files compiled in are laid out afresh, so a switched variant does not outlive a restart.
    QDirIterator skins(QStringLiteral(":/skins"), QDir::Files);
    while (skins.hasNext()) {
        const QString from = skins.next();
        QFile in(from);
        if (!in.open(QIODevice::ReadOnly) || !writeAtomically(m_resources + u'/' + skins.fileName(), in.readAll()))
            return false;
    }
    for (const qint64 size : kSeededSizes) {
        const QString path = m_resources + u'/' + seededName(size);
        // A missing file reports size 0, so it is written here too; a file of the right size is
        // kept without looking at its bytes.
        if (QFileInfo(path).size() != size && !writeAtomically(path, seededBytes(size)))
            return false;
    }
    return true;
}

bool ServiceFiles::isSafeName(const QString &name)
{
    // One dot at most, and not in front, so ".." and names with a slash fail: "a_1.zip" passes,
    // "a.tar.gz" does not.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,80}(\\.[A-Za-z0-9]{1,8})?$"));
    return pattern.match(name).hasMatch();
}

QByteArray ServiceFiles::seededBytes(qint64 size)
{
    // A pattern that never repeats at a short period, so a byte from the wrong offset shows.
    QByteArray bytes(size, Qt::Uninitialized);
    // The xorshift state must start non-zero: from zero each step gives zero again.
    quint32 x = 2463534242u;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = char(x & 0xff);
    }
    return bytes;
}

QString ServiceFiles::seededName(qint64 size)
{
    if (size == 1000)
        return QStringLiteral("sample-1000.bin");
    if (size == 64 * 1024)
        return QStringLiteral("sample-64k.bin");
    return QStringLiteral("sample-1m.bin");
}

QString ServiceFiles::existing(const QString &folder, const QString &name) const
{
    if (folder.isEmpty() || !isSafeName(name))
        return QString();
    const QString path = folder + u'/' + name;
    return QFileInfo(path).isFile() ? path : QString();
}

QString ServiceFiles::resourcePath(const QString &name) const
{
    return existing(m_resources, name);
}

QString ServiceFiles::avatarPath(const QString &name) const
{
    return existing(m_avatars, name);
}

QString ServiceFiles::storeAvatar(
    const QString &userId, const QString &fileName, const QByteArray &data) const
{
    static const QRegularExpression imageName(
        QStringLiteral("^[A-Za-z0-9_-]{1,64}\\.(jpg|jpeg|png)$"), QRegularExpression::CaseInsensitiveOption);
    if (m_avatars.isEmpty() || !imageName.match(fileName).hasMatch() || !isSafeName(userId) || data.isEmpty()
        || data.size() > kMaxAvatarBytes)
        return QString();
    // The user id in front keeps two users' "me.png" apart, while the same user's next upload of
    // that name replaces the first.
    const QString stored = userId + u'_' + fileName;
    return writeAtomically(m_avatars + u'/' + stored, data) ? stored : QString();
}

namespace {

QJsonObject skinManifest()
{
    QFile file(QStringLiteral(":/skins/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(file.readAll()).object();
}

} // namespace

QJsonArray ServiceFiles::skinEntries() const
{
    return skinManifest().value(QStringLiteral("entries")).toArray();
}

bool ServiceFiles::switchSkinVariant(const QString &id)
{
    const QString variant = skinManifest().value(QStringLiteral("variants")).toObject().value(id).toString();
    // An unknown id leaves variant empty, which isSafeName refuses, so from is empty as well.
    const QString from = resourcePath(variant);
    if (variant.isEmpty() || from.isEmpty())
        return false;
    QFile in(from);
    return in.open(QIODevice::ReadOnly)
        && writeAtomically(m_resources + QStringLiteral("/theme_%1.zip").arg(id), in.readAll());
}
