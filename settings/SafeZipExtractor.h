#pragma once

#include <QString>
#include <QtGlobal>

// Unpacks a downloaded zip (a theme or keytone pack) into one folder, refusing what could reach
// outside it or fill the disk: absolute names, "..", links, more entries or bytes than the limits.
// The whole archive is checked before the first byte is written, and the bytes actually inflated are
// counted too, since an entry's stated size may lie.
class SafeZipExtractor
{
public:
    struct Limits
    {
        qint64 maxTotalBytes = 64 * 1024 * 1024;
        int maxEntries = 4096;
    };

    // Empty on success, else why the archive was refused or could not be read.
    static QString extract(const QString &zipPath, const QString &folder, const Limits &limits);
    static QString extract(const QString &zipPath, const QString &folder)
    {
        return extract(zipPath, folder, Limits());
    }
    // Whether an entry name stays inside the folder it is unpacked into.
    static bool isSafeEntryName(const QString &name);
};
