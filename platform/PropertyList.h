#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace platform {

// Property-list files kept as JSON. Strings, numbers, booleans, lists and maps map directly; dates and
// byte arrays are tagged objects ({"$date": ISO text}, {"$data": Base64}) so they read back as such.
namespace PropertyList {

QByteArray encode(const QVariantMap &map);
std::optional<QVariantMap> decode(const QByteArray &bytes);

// Reads a whole dictionary; nothing when the file is missing, unreadable or not a dictionary. A
// dictionary handed to writeLater (or changes handed to mergeLater) and not yet on disk is what is read. A file is parsed once per
// change: until it changes on disk (compared by inode, size and modification time, one stat per
// read), the dictionary read or written last answers. Any thread.
std::optional<QVariantMap> read(const QString &path);
// Writes the whole dictionary atomically (temporary file, then rename), so a crash mid-write leaves
// the previous file in place. Creates the parent folder. The file is readable by its owner only: the
// settings files hold login tokens. False when the write failed.
bool write(const QString &path, const QVariantMap &map);
// Hands the dictionary to the one settings writer thread and returns at once, so no caller (the GUI
// thread above all) waits for the disk. Writes of one file are coalesced: only the newest dictionary
// is written, still atomically as by write().
void writeLater(const QString &path, const QVariantMap &map);
// Hands changed keys to the writer thread (an invalid value removes its key), which puts them onto the
// file as it is when it writes: keys and values another program wrote there meanwhile stay, and so do
// keys this caller did not change. Changes of one file are coalesced, the newest per key winning. A
// file that is gone or damaged then takes the changes onto the dictionary last read or written there
// by this process (the app's own settings are not dropped with it).
void mergeLater(const QString &path, const QVariantMap &changes);
// Puts changed keys onto a dictionary: a valid value is set, an invalid one removes its key.
void applyChanges(QVariantMap &map, const QVariantMap &changes);
// The file's dictionary as read(), or when the file is gone or damaged, the one last read or written
// there by this process; nothing when neither was ever there.
std::optional<QVariantMap> readKept(const QString &path);
// Waits until every dictionary handed to writeLater is on disk; false when a write failed since the
// last flush. The app calls it on its way out.
bool flush();
// How many files the writer thread has written so far (tests observe the coalescing with it).
int writesDoneForTesting();
// How many times read() has read and parsed a file so far: any file, or the one at the path (work left
// running by others may read files of its own meanwhile).
int readsFromDiskForTesting();
int readsFromDiskForTesting(const QString &path);
// Holds the writer thread before its next write until released, as a slow disk would.
void holdWriterForTesting(bool hold);

} // namespace PropertyList
} // namespace platform
