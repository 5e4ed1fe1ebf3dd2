/*
 * Unpacks in two passes over the same open archive. The first only reads the directory and refuses
 * the whole archive on one bad name or declared size; the second creates folders and writes files.
 * Each file is streamed to a ".unpacking" name beside its target and takes the target's name once
 * its bytes and CRC have passed.
 */
#include "dialer/ZipUnpacker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <unzip.h>

#include <memory>

namespace ZipUnpacker {

namespace {

// unique_ptr calls its deleter only for a non-null handle, so each return from unpack() closes an
// archive that did open, and a failed open closes nothing.
struct Closer
{
    void operator()(void *zip) const { unzClose(zip); }
};
using Archive = std::unique_ptr<void, Closer>;

void fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// A failed read gives a null string, which isSafeEntryName() refuses as empty.
QString currentName(unzFile zip, unz_file_info64 *info)
{
    char name[1024];
    if (unzGetCurrentFileInfo64(zip, info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK)
        return QString();
    return QString::fromUtf8(name);
}

bool extractCurrent(unzFile zip, const QString &target, QString *error)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        fail(error, QStringLiteral("cannot open entry for ") + target);
        return false;
    }
    const QString partial = target + QStringLiteral(".unpacking");
    QFile out(partial);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    char buffer[64 * 1024];
    qint64 total = 0;
    // When the output file did not open, the loop is skipped, but the entry is still closed below.
    while (ok) {
        const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n == 0)
            break;
        total += n;
        // Counts the bytes really produced, since the size checked in the first pass is only what
        // the archive declares. A negative n is a read error.
        ok = n > 0 && total <= kMaxEntryBytes && out.write(buffer, n) == n;
    }
    // The CRC is checked when the entry is closed after reading it all.
    ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
    out.close();
    if (ok) {
        // QFile::rename does not overwrite, so an older file has to go first.
        QFile::remove(target);
        ok = QFile::rename(partial, target);
    }
    if (!ok) {
        QFile::remove(partial);
        fail(error, QStringLiteral("cannot unpack ") + target);
    }
    return ok;
}

} // namespace

bool isSafeEntryName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(u'\\') || name.contains(u':'))
        return false;
    // "a/../b" splits into "a", "..", "b" and is refused; "a..b" is one part and passes.
    const QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    return !parts.isEmpty() && !parts.contains(QStringLiteral("..")) && !parts.contains(QStringLiteral("."));
}

bool unpack(const QString &zipPath, const QString &folder, QString *error)
{
    Archive zip(unzOpen64(QFile::encodeName(zipPath).constData()));
    if (!zip) {
        fail(error, QStringLiteral("cannot open ") + zipPath);
        return false;
    }
    // First pass: every name and size is checked before anything is written.
    unz_file_info64 info;
    // Only the end-of-list code ends this loop; another error yields an empty name and so a
    // refusal.
    for (int rc = unzGoToFirstFile(zip.get()); rc != UNZ_END_OF_LIST_OF_FILE;
         rc = unzGoToNextFile(zip.get())) {
        const QString name = rc == UNZ_OK ? currentName(zip.get(), &info) : QString();
        if (!isSafeEntryName(name)) {
            fail(error, QStringLiteral("refused entry ") + name);
            return false;
        }
        if (qint64(info.uncompressed_size) > kMaxEntryBytes) {
            fail(error, QStringLiteral("entry too large ") + name);
            return false;
        }
    }
    const QDir root(folder);
    for (int rc = unzGoToFirstFile(zip.get()); rc == UNZ_OK; rc = unzGoToNextFile(zip.get())) {
        const QString name = currentName(zip.get(), &info);
        const QString target = root.filePath(name);
        if (name.endsWith(u'/')) {
            if (!root.mkpath(name))
                return false;
            continue;
        }
        // An archive need not list its folders, so the parent is made here. For "b.txt" the path
        // is ".", which already exists.
        if (!root.mkpath(QFileInfo(name).path()) || !extractCurrent(zip.get(), target, error))
            return false;
    }
    return true;
}

} // namespace ZipUnpacker
