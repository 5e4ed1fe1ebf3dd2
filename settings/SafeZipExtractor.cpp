/*
 * Unpacks a zip archive into a folder in two passes over its entries. The first checks names,
 * links, entry count and declared sizes and writes nothing; the second writes the files and holds
 * them to those sizes. currentEntry supplies the facts both passes use, and isSafeEntryName judges
 * a name without touching the disk. An empty string means success, and other results give the
 * reason for refusal.
 */
#include "settings/SafeZipExtractor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include <minizip/unzip.h>

#include <memory>

namespace {

struct Closer
{
    void operator()(void *zip) const { unzClose(zip); }
};
using Archive = std::unique_ptr<void, Closer>;

constexpr uLong kUnixHost = 3;
constexpr uLong kTypeMask = 0170000;
constexpr uLong kLinkType = 0120000;

struct Entry
{
    QString name;
    qint64 size = 0;
    bool link = false;
};

bool currentEntry(unzFile zip, Entry *entry)
{
    unz_file_info64 info;
    char name[1024];
    if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    entry->name = QString::fromUtf8(name);
    entry->size = qint64(info.uncompressed_size);
    // The high byte of the version tells which system made the entry, and for Unix the top 16 bits
    // of the attributes are the file mode. An external_fa of 0xA1FF0000 gives mode 0120777, masked
    // to 0120000, a link.
    entry->link = (info.version >> 8) == kUnixHost && ((info.external_fa >> 16) & kTypeMask) == kLinkType;
    return true;
}

} // namespace

bool SafeZipExtractor::isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(QChar(0))
        || (name.size() > 1 && name.at(1) == u':'))
        return false;
    const QStringList parts = name.split(u'/');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts.at(i);
        // An empty part is allowed just at the end, where it marks a folder: "icons/" passes and
        // "a//b" does not.
        if (part == u".." || part == u"." || (part.isEmpty() && i + 1 != parts.size()))
            return false;
    }
    return true;
}

QString SafeZipExtractor::extract(const QString &zipPath, const QString &folder, const Limits &limits)
{
    Archive zip(unzOpen64(QFile::encodeName(zipPath).constData()));
    if (!zip)
        return QStringLiteral("not a zip archive");

    // First pass: every entry is checked, and nothing is written unless all pass.
    qint64 total = 0;
    int count = 0;
    for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
        Entry entry;
        if (!currentEntry(zip.get(), &entry))
            return QStringLiteral("unreadable entry");
        if (!isSafeEntryName(entry.name))
            return QStringLiteral("entry outside the folder: ") + entry.name;
        if (entry.link)
            return QStringLiteral("link entry: ") + entry.name;
        total += entry.size;
        if (++count > limits.maxEntries || total > limits.maxTotalBytes)
            return QStringLiteral("archive too large");
    }
    if (count == 0)
        return QStringLiteral("empty archive");

    // Cleaned so that the prefix test on each target below compares paths of the same form.
    const QString root = QDir::cleanPath(folder);
    if (!QDir().mkpath(root))
        return QStringLiteral("cannot create the folder");
    qint64 written = 0;
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
        Entry entry;
        if (!currentEntry(zip.get(), &entry))
            return QStringLiteral("unreadable entry");
        const QString target = QDir::cleanPath(root + u'/' + entry.name);
        if (!target.startsWith(root + u'/'))
            return QStringLiteral("entry outside the folder: ") + entry.name;
        if (entry.name.endsWith(u'/')) {
            if (!QDir().mkpath(target))
                return QStringLiteral("cannot create ") + entry.name;
            continue;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return QStringLiteral("cannot create the folder of ") + entry.name;
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
            return QStringLiteral("cannot open ") + entry.name;
        QSaveFile out(target);
        bool good = out.open(QIODevice::WriteOnly);
        qint64 entryBytes = 0;
        while (good) {
            const int n = unzReadCurrentFile(zip.get(), buffer.data(), unsigned(buffer.size()));
            if (n == 0)
                break;
            entryBytes += n;
            written += n;
            // A negative n is a read error. An entry declared as 100 bytes fails once more than
            // 100 have come out, so a size understated in the header can't get round the limit.
            good = n > 0 && entryBytes <= entry.size && written <= limits.maxTotalBytes
                && out.write(buffer.constData(), n) == n;
        }
        // A bad CRC shows only when the entry is closed.
        good = unzCloseCurrentFile(zip.get()) == UNZ_OK && good && entryBytes == entry.size;
        // Commit is reached with the entry complete and its close accepted; otherwise the
        // destructor drops the temporary file. Entries committed earlier stay in the folder.
        if (!good || !out.commit())
            return QStringLiteral("cannot unpack ") + entry.name;
    }
    return QString();
}
