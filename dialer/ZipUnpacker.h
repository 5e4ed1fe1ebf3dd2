// Unpacks a zip archive into a folder, refusing any entry whose name would leave it.
#pragma once

#include <QString>

namespace ZipUnpacker {

// Bound on one entry's unpacked size, so a crafted archive cannot fill the disk.
constexpr qint64 kMaxEntryBytes = 256LL * 1024 * 1024;

// Whether an entry name stays inside its folder: relative, no "..", no backslash, no drive letter.
bool isSafeEntryName(const QString &name);

// Writes every file entry under `folder` (overwriting), each first to a temporary name and renamed when
// complete. False when the archive cannot be opened or read, an entry is unsafe or too large; entries
// are checked before anything is written, so a refused archive leaves the folder as it was.
bool unpack(const QString &zipPath, const QString &folder, QString *error = nullptr);

} // namespace ZipUnpacker
